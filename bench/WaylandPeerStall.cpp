// SPDX-License-Identifier: GPL-3.0-or-later
// The event loop's longest stall while Dorvo's GNOME backends work beside mutter: a 10 ms timer asks them what
// every movement tick asks (the idle time, a nudge), once with mutter answering and once with mutter stopped
// (SIGSTOP) for 5 s of the run. Prints both figures; fails on nothing but a missing mutter.
//   bench_WaylandPeerStall BUS_ADDRESS MUTTER_PID [SECONDS]
#include "platform/linux/wayland/MutterIdleMonitor.h"
#include "platform/linux/wayland/MutterRemoteDesktop.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

struct Figures {
    double longestMs = 0;
    int ticks = 0;
};

// Runs the loop for `seconds`; with `stallFor` > 0 mutter is stopped from the first second for that long.
Figures run(dorvo::MutterRemoteDesktop& pointer, dorvo::MutterIdleMonitor& idle, pid_t mutter, double seconds,
            double stallFor) {
    Figures figures;
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    bool stopped = false;
    bool resumed = false;
    QTimer tick;
    tick.setInterval(10);
    tick.setTimerType(Qt::PreciseTimer);
    QEventLoop loop;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        qint64 now = clock.nsecsElapsed();
        figures.longestMs = std::max(figures.longestMs, static_cast<double>(now - last) / 1e6);
        last = now;
        ++figures.ticks;
        double at = static_cast<double>(now) / 1e9;
        if (stallFor > 0 && !stopped && at >= 1.0) {
            ::kill(mutter, SIGSTOP);
            stopped = true;
        }
        if (stopped && !resumed && at >= 1.0 + stallFor) {
            ::kill(mutter, SIGCONT);
            resumed = true;
        }
        // What a movement tick asks: the idle time (for every kind of input), then a nudge, every 50th tick.
        for (int kind = 0; kind < 10; ++kind) {
            (void)idle.secondsSinceInput();
        }
        if (figures.ticks % 50 == 0) {
            pointer.moveBy(figures.ticks % 100 == 0 ? 1 : -1, 0);
        }
        if (at >= seconds) {
            loop.quit();
        }
    });
    last = clock.nsecsElapsed();
    tick.start();
    loop.exec();
    if (stopped && !resumed) {
        ::kill(mutter, SIGCONT);
    }
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s BUS_ADDRESS MUTTER_PID [SECONDS]\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[1]), "bench");
    auto mutter = static_cast<pid_t>(std::atoi(argv[2]));
    double seconds = argc > 3 ? std::atof(argv[3]) : 8.0;
    dorvo::MutterRemoteDesktop pointer(bus);
    dorvo::MutterIdleMonitor idle(bus);
    if (!pointer.status().available || !idle.status().available) {
        std::fprintf(stderr, "mutter's services are not on %s\n", argv[1]);
        return 1;
    }
    pointer.setMinimumQuietSecondsForTesting(1);
    Figures quiet = run(pointer, idle, mutter, seconds, 0);
    pointer.endSession();
    Figures stalled = run(pointer, idle, mutter, seconds, 5.0);
    pointer.endSession();
    std::printf("event loop's longest stall over %.0f s (10 ms timer, idle time asked 10 times a tick, a nudge "
                "every 50 ticks):\n",
                seconds);
    std::printf("  mutter answering:      %8.1f ms  (%d ticks)\n", quiet.longestMs, quiet.ticks);
    std::printf("  mutter stopped for 5 s: %7.1f ms  (%d ticks)\n", stalled.longestMs, stalled.ticks);
    return 0;
}
