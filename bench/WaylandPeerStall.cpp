// SPDX-License-Identifier: GPL-3.0-or-later
// The event loop's longest stall while Dorvo's GNOME backends work beside mutter: a 10 ms timer asks them what
// every movement tick asks (the idle time, a nudge), once with mutter answering and once with mutter stopped
// (SIGSTOP) for 5 s of the run. Prints both figures; fails on nothing but a missing mutter. The other peers the
// same way, each with what Dorvo asks of it: KDE's global shortcuts, sway's IPC and GNOME's settings (gsettings)
// a hot key made anew, registered and dropped every half second; the session manager, the screen saver (beside
// logind, for a display hold), logind and the portal a sleep hold taken and given back every half second, each
// peer the one mechanism asked first on a bus that serves as session and system bus.
//   bench_WaylandPeerStall [mutter] BUS_ADDRESS MUTTER_PID [SECONDS]
//   bench_WaylandPeerStall kglobalaccel BUS_ADDRESS PID [SECONDS]
//   bench_WaylandPeerStall sway SOCKET PID [SECONDS]
//   bench_WaylandPeerStall gsettings STALL_FILE PIDS_FILE [SECONDS]
//   bench_WaylandPeerStall session-manager|screen-saver|logind|portal BUS_ADDRESS PID [SECONDS]
#include "platform/linux/dbus/DesktopInhibitor.h"
#include "platform/linux/wayland/GnomeHotKeys.h"
#include "platform/linux/wayland/KGlobalAccelHotKeys.h"
#include "platform/linux/wayland/MutterIdleMonitor.h"
#include "platform/linux/wayland/MutterRemoteDesktop.h"
#include "platform/linux/wayland/SwayHotKeys.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// One cycle of what Dorvo asks of a hot-key service over a run: the service made anew (its questions at start), a
// registration asked for, and the one before dropped with its service (what quitting does).
template <typename Keys, typename Make>
void keysCycle(std::unique_ptr<Keys>& keys, std::unique_ptr<dorvo::Subscription>& key, Make make) {
    key.reset();
    keys.reset();
    keys = make();
    keys->agree();
    key = keys->requestHotKey(13, 0x1800, 0x444F5256, 1, [](bool) {});
}

// A run of `seconds` with a 10 ms timer that does `work` every 50th tick; with `stall`, the peer is stopped from
// the first second for 5 s (`stop`, `resume`).
Figures runWork(double seconds, bool stall, const std::function<void()>& work, const std::function<void()>& stop,
                const std::function<void()>& resume) {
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
        // From tick to tick: the work a tick did counts in the gap after it.
        figures.longestMs = std::max(figures.longestMs, static_cast<double>(now - last) / 1e6);
        last = now;
        ++figures.ticks;
        double at = static_cast<double>(now) / 1e9;
        if (stall && !stopped && at >= 1.0) {
            stop();
            stopped = true;
        }
        if (stopped && !resumed && at >= 6.0) {
            resume();
            resumed = true;
        }
        if (figures.ticks % 50 == 0) {
            work();
        }
        if (at >= seconds) {
            loop.quit();
        }
    });
    last = clock.nsecsElapsed();
    tick.start();
    loop.exec();
    if (stopped && !resumed) {
        resume();
    }
    return figures;
}

void print(const char* peer, const Figures& quiet, const Figures& stalled) {
    std::printf("  %-16s answering: %7.1f ms (%4d ticks)   stopped for 5 s: %7.1f ms (%4d ticks)\n", peer,
                quiet.longestMs, quiet.ticks, stalled.longestMs, stalled.ticks);
}

// The pids listed one a line in `path`.
std::vector<pid_t> pidsIn(const char* path) {
    std::vector<pid_t> pids;
    if (FILE* file = std::fopen(path, "r")) {
        long pid = 0;
        while (std::fscanf(file, "%ld", &pid) == 1) {
            pids.push_back(static_cast<pid_t>(pid));
        }
        std::fclose(file);
    }
    return pids;
}

int hotKeysPeer(const std::string& peer, char** argv, double seconds) {
    std::unique_ptr<dorvo::Subscription> key;
    std::function<void()> work;
    std::function<void()> stop;
    std::function<void()> resume;
    std::function<void()> finish;
    std::unique_ptr<dorvo::KGlobalAccelHotKeys> kde;
    std::unique_ptr<dorvo::SwayHotKeys> sway;
    std::unique_ptr<dorvo::GnomeHotKeys> gnome;
    QDBusConnection bus("none");
    if (peer == "kglobalaccel" || peer == "sway") {
        auto pid = static_cast<pid_t>(std::atoi(argv[3]));
        stop = [pid] { ::kill(pid, SIGSTOP); };
        resume = [pid] { ::kill(pid, SIGCONT); };
    }
    if (peer == "kglobalaccel") {
        bus = QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[2]), "bench");
        work = [&] { keysCycle(kde, key, [&] { return std::make_unique<dorvo::KGlobalAccelHotKeys>(bus, true); }); };
        finish = [&] {
            key.reset();
            kde.reset();
        };
    } else if (peer == "sway") {
        std::string socket = argv[2];
        work = [&, socket] {
            keysCycle(sway, key, [&] { return std::make_unique<dorvo::SwayHotKeys>(socket, std::string()); });
        };
        finish = [&] {
            key.reset();
            sway.reset();
        };
    } else if (peer == "gsettings") {
        // A stand-in first on PATH stops itself while the stall file exists, and lists its pid.
        std::string stallFile = argv[2];
        const char* pidsFile = argv[3];
        work = [&] { keysCycle(gnome, key, [] { return std::make_unique<dorvo::GnomeHotKeys>(true); }); };
        stop = [stallFile] { std::fclose(std::fopen(stallFile.c_str(), "w")); };
        resume = [stallFile, pidsFile] {
            std::remove(stallFile.c_str());
            for (pid_t pid : pidsIn(pidsFile)) {
                ::kill(pid, SIGCONT);
            }
        };
        finish = [&] {
            key.reset();
            gnome.reset();
        };
    } else {
        return 2;
    }
    Figures quiet = runWork(seconds, false, work, stop, resume);
    finish();
    Figures stalled = runWork(seconds, true, work, stop, resume);
    finish();
    print(peer.c_str(), quiet, stalled);
    return 0;
}

int inhibitorPeer(const std::string& peer, char** argv, double seconds) {
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[2]), "bench");
    auto pid = static_cast<pid_t>(std::atoi(argv[3]));
    dorvo::DesktopInhibitor inhibitor(bus, bus);
    // The screen saver is asked only for a display hold, after logind.
    const auto type = peer == "screen-saver" ? dorvo::AssertionType::PreventUserIdleDisplaySleep
                                             : dorvo::AssertionType::PreventUserIdleSystemSleep;
    std::unique_ptr<dorvo::PowerAssertion> held;
    auto work = [&] {
        if (held) {
            held.reset();
        } else {
            held = inhibitor.createAssertion(type, "bench").assertion;
        }
    };
    Figures quiet = runWork(
        seconds, false, work, [] {}, [] {});
    held.reset();
    Figures stalled = runWork(
        seconds, true, work, [pid] { ::kill(pid, SIGSTOP); }, [pid] { ::kill(pid, SIGCONT); });
    held.reset();
    print(peer.c_str(), quiet, stalled);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) != "mutter") {
        if (argc < 4) {
            std::fprintf(stderr,
                         "usage: %s kglobalaccel BUS PID | sway SOCKET PID | gsettings STALL_FILE PIDS_FILE "
                         "| session-manager|screen-saver|logind|portal BUS PID [SECONDS]\n",
                         argv[0]);
            return 2;
        }
        QCoreApplication app(argc, argv);
        double seconds = argc > 4 ? std::atof(argv[4]) : 8.0;
        std::string peer = argv[1];
        if (peer == "session-manager" || peer == "screen-saver" || peer == "logind" || peer == "portal") {
            return inhibitorPeer(peer, argv, seconds);
        }
        return hotKeysPeer(peer, argv, seconds);
    }
    if (argc >= 2) {
        ++argv;
        --argc;
    }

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
    print("mutter", quiet, stalled);
    return 0;
}
