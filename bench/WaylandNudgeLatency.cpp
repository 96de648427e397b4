// SPDX-License-Identifier: GPL-3.0-or-later
// How long a nudge takes to reach a Wayland window: from post() to the motion event a fullscreen client
// receives (the client's own reading and the pipe to us included, so the figures are upper bounds). Run by
// bench/wayland-nudge-latency.sh, which starts the headless compositors; prints one line per compositor.
//   bench_WaylandNudgeLatency LOG_WINDOW NAME=SOCKET[,BUS] ...

#include "platform/linux/wayland/WaylandBackends.h"
#include "platform/PointerEvents.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

namespace {

using namespace dorvo;

// Runs the event loop until `condition` holds or `ms` pass.
template <typename Condition> bool waitFor(Condition condition, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return condition();
}

void measure(const QString& logWindow, const QString& name, const QString& socket, const QString& bus) {
    QDBusConnection connection =
        bus.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection::connectToBus(bus, "bench-" + name);
    QByteArray display = socket.toUtf8();
    WaylandBackends backends(connection, display.constData());
    if (!backends.pointerStatus().available) {
        std::printf("%-8s no pointer: %s\n", qPrintable(name), backends.pointerStatus().whyNot.c_str());
        return;
    }
    QProcess window;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("WAYLAND_DISPLAY", socket);
    window.setProcessEnvironment(environment);
    int motions = 0;
    bool ready = false;
    QObject::connect(&window, &QProcess::readyReadStandardOutput, [&] {
        while (window.canReadLine()) {
            QByteArray line = window.readLine();
            ready = ready || line.startsWith("ready");
            motions += line.startsWith("motion") ? 1 : 0;
        }
    });
    window.start(logWindow, {});
    if (!waitFor([&] { return ready; }, 10000)) {
        std::printf("%-8s the log window did not start\n", qPrintable(name));
        return;
    }
    PointerEvents& pointer = backends.pointerEvents();
    // A Wayland client is not told where the pointer is: nudges go by offsets.
    auto nudge = [&](double dx) {
        if (std::optional<PointerMove> move = pointer.makeMouseMovedBy({dx, 0})) {
            pointer.post(*move);
        }
    };
    // Into the window first.
    for (int i = 0; i < 20 && motions == 0; ++i) {
        nudge(i % 2 == 0 ? 4 : -4);
        waitFor([&] { return motions > 0; }, 300);
    }
    waitFor([] { return false; }, 300);
    std::vector<double> ms;
    for (int i = 0; i < 50; ++i) {
        int before = motions;
        QElapsedTimer timer;
        timer.start();
        nudge(i % 2 == 0 ? 3 : -3);
        if (waitFor([&] { return motions > before; }, 2000)) {
            ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        }
    }
    window.kill();
    window.waitForFinished();
    if (ms.empty()) {
        std::printf("%-8s no nudge arrived\n", qPrintable(name));
        return;
    }
    std::sort(ms.begin(), ms.end());
    double mean = std::accumulate(ms.begin(), ms.end(), 0.0) / static_cast<double>(ms.size());
    std::printf("%-8s %-34s %2zu/50 arrived  mean %6.2f ms  median %6.2f ms  p95 %6.2f ms  max %6.2f ms\n",
                qPrintable(name), backends.pointerStatus().mechanism.c_str(), ms.size(), mean, ms[ms.size() / 2],
                ms[ms.size() * 95 / 100], ms.back());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: %s LOG_WINDOW NAME=SOCKET[,BUS] ...\n", argv[0]);
        return 64;
    }
    for (int i = 2; i < arguments.size(); ++i) {
        QString name = arguments[i].section('=', 0, 0);
        QString rest = arguments[i].section('=', 1);
        measure(arguments[1], name, rest.section(',', 0, 0), rest.section(',', 1));
    }
    return 0;
}
