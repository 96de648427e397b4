// SPDX-License-Identifier: GPL-3.0-or-later
// The event loop's longest stall while Dorvo's GNOME backends work beside mutter: a 10 ms timer asks them what
// every movement tick asks (the idle time, a nudge), once with mutter answering and once with mutter stopped
// (SIGSTOP) for 5 s of the run. Prints both figures; fails on nothing but a missing mutter. The other peers the
// same way, each with what Dorvo asks of it: KDE's global shortcuts, sway's IPC and GNOME's settings (gsettings)
// a hot key made anew, registered and dropped every half second; the desktop portal the pointer's remote desktop and
// the animation setting made anew and a nudge every half second; the session manager, the screen saver (beside
// logind, for a display hold), logind and the portal a sleep hold taken and given back every half second, each peer
// the one mechanism asked first on a bus that serves as session and system bus.
//
// Dropping a service does what quitting does, which happens once the event loop has ended (and may wait a bounded
// while for the peer, by design): its time is left out of the loop's gaps and printed on its own.
//   bench_WaylandPeerStall [mutter] BUS_ADDRESS MUTTER_PID [SECONDS]
//   bench_WaylandPeerStall kglobalaccel BUS_ADDRESS PID [SECONDS]
//   bench_WaylandPeerStall sway SOCKET PID [SECONDS]
//   bench_WaylandPeerStall gsettings STALL_FILE PIDS_FILE [SECONDS]
//   bench_WaylandPeerStall portal BUS_ADDRESS PID [SECONDS]
//   bench_WaylandPeerStall session-manager|screen-saver|logind|portal-hold BUS_ADDRESS PID [SECONDS]
#include "platform/linux/dbus/DesktopInhibitor.h"
#include "platform/linux/dbus/PortalMotionPreference.h"
#include "platform/linux/wayland/GnomeHotKeys.h"
#include "platform/linux/wayland/KGlobalAccelHotKeys.h"
#include "platform/linux/wayland/MutterIdleMonitor.h"
#include "platform/linux/wayland/MutterRemoteDesktop.h"
#include "platform/linux/wayland/PortalRemoteDesktop.h"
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
    double longestOwnMs = 0; // the same gaps less the time the loop's thread waited for a CPU
    int ticks = 0;
    double longestQuitMs = 0; // the longest drop of a service (what quitting does), left out of the gaps
};

// How long this thread has waited for a CPU so far, in nanoseconds: the kernel's run delay (the second field of
// /proc/thread-self/schedstat); 0 where it cannot be read. On a busy machine a gap between ticks holds other
// programs' turns too; less this, it holds only what the loop's thread did or waited for.
qint64 runDelay() {
    qint64 delay = 0;
    if (FILE* file = std::fopen("/proc/thread-self/schedstat", "r")) {
        long long running = 0;
        long long waiting = 0;
        if (std::fscanf(file, "%lld %lld", &running, &waiting) == 2) {
            delay = waiting;
        }
        std::fclose(file);
    }
    return delay;
}

// The gaps between a loop's ticks, as they are and less the thread's waits for a CPU.
class Gaps {
public:
    explicit Gaps(Figures& figures) : figures_(figures) {}
    void start() {
        clock_.start();
        last_ = clock_.nsecsElapsed();
        lastDelay_ = runDelay();
    }
    // A tick: its gap since the last one; the time since start in seconds.
    double tick() {
        const qint64 now = clock_.nsecsElapsed();
        const qint64 delay = runDelay();
        const qint64 gap = now - last_;
        figures_.longestMs = std::max(figures_.longestMs, static_cast<double>(gap) / 1e6);
        figures_.longestOwnMs =
            std::max(figures_.longestOwnMs, static_cast<double>(std::max<qint64>(0, gap - (delay - lastDelay_))) / 1e6);
        last_ = now;
        lastDelay_ = delay;
        ++figures_.ticks;
        return static_cast<double>(now) / 1e9;
    }
    // Leaves `ns` (of which `delayNs` waiting for a CPU) out of the gap under way.
    void leaveOut(qint64 ns, qint64 delayNs) {
        last_ += ns;
        lastDelay_ += delayNs;
    }

private:
    Figures& figures_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 lastDelay_ = 0;
};

// How long quitting took, in nanoseconds, and how much of it the thread waited for a CPU.
struct Quit {
    qint64 ns = 0;
    qint64 delayNs = 0;
};

// Runs the loop for `seconds`; with `stallFor` > 0 mutter is stopped from the first second for that long.
Figures run(dorvo::MutterRemoteDesktop& pointer, dorvo::MutterIdleMonitor& idle, pid_t mutter, double seconds,
            double stallFor) {
    Figures figures;
    Gaps gaps(figures);
    bool stopped = false;
    bool resumed = false;
    QTimer tick;
    tick.setInterval(10);
    tick.setTimerType(Qt::PreciseTimer);
    QEventLoop loop;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double at = gaps.tick();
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
    gaps.start();
    tick.start();
    loop.exec();
    if (stopped && !resumed) {
        ::kill(mutter, SIGCONT);
    }
    return figures;
}

// Runs `drop` (what quitting does) and returns how long it took.
Quit quitting(const std::function<void()>& drop) {
    QElapsedTimer clock;
    const qint64 delay = runDelay();
    clock.start();
    drop();
    return Quit{clock.nsecsElapsed(), runDelay() - delay};
}

// One cycle of what Dorvo asks of a hot-key service over a run: the one before dropped with its service (what
// quitting does; its time is returned), the service made anew (its questions at start) and a registration asked for.
template <typename Keys, typename Make>
Quit keysCycle(std::unique_ptr<Keys>& keys, std::unique_ptr<dorvo::Subscription>& key, Make make) {
    Quit quit = quitting([&] {
        key.reset();
        keys.reset();
    });
    keys = make();
    keys->agree();
    key = keys->requestHotKey(13, 0x1800, 0x444F5256, 1, [](bool) {});
    return quit;
}

// A run of `seconds` with a 10 ms timer that does `work` every 50th tick; with `stall`, the peer is stopped from
// the first second for 5 s (`stop`, `resume`). `work` returns the time it spent quitting, which is left out of the
// gap after it.
Figures runWork(double seconds, bool stall, const std::function<Quit()>& work, const std::function<void()>& stop,
                const std::function<void()>& resume) {
    Figures figures;
    Gaps gaps(figures);
    bool stopped = false;
    bool resumed = false;
    QTimer tick;
    tick.setInterval(10);
    tick.setTimerType(Qt::PreciseTimer);
    QEventLoop loop;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // From tick to tick: the work a tick did counts in the gap after it.
        const double at = gaps.tick();
        if (stall && !stopped && at >= 1.0) {
            stop();
            stopped = true;
        }
        if (stopped && !resumed && at >= 6.0) {
            resume();
            resumed = true;
        }
        if (figures.ticks % 50 == 0) {
            Quit quit = work();
            figures.longestQuitMs = std::max(figures.longestQuitMs, static_cast<double>(quit.ns) / 1e6);
            gaps.leaveOut(quit.ns, quit.delayNs);
        }
        if (at >= seconds) {
            loop.quit();
        }
    });
    gaps.start();
    tick.start();
    loop.exec();
    if (stopped && !resumed) {
        resume();
    }
    return figures;
}

void print(const char* peer, const Figures& quiet, const Figures& stalled) {
    std::printf("  %-16s answering: %6.1f ms (%5.1f, %3d ticks)   stopped for 5 s: %6.1f ms (%5.1f, %3d ticks)", peer,
                quiet.longestMs, quiet.longestOwnMs, quiet.ticks, stalled.longestMs, stalled.longestOwnMs,
                stalled.ticks);
    if (quiet.longestQuitMs > 0 || stalled.longestQuitMs > 0) {
        std::printf("   [quitting, out of the loop: %.1f / %.1f ms]", quiet.longestQuitMs, stalled.longestQuitMs);
    }
    std::printf("\n");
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
    std::function<Quit()> work;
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
        work = [&] {
            return keysCycle(kde, key, [&] { return std::make_unique<dorvo::KGlobalAccelHotKeys>(bus, true); });
        };
        finish = [&] {
            key.reset();
            kde.reset();
        };
    } else if (peer == "sway") {
        std::string socket = argv[2];
        work = [&, socket] {
            return keysCycle(sway, key, [&] { return std::make_unique<dorvo::SwayHotKeys>(socket, std::string()); });
        };
        finish = [&] {
            key.reset();
            sway.reset();
        };
    } else if (peer == "gsettings") {
        // A stand-in first on PATH stops itself while the stall file exists, and lists its pid.
        std::string stallFile = argv[2];
        const char* pidsFile = argv[3];
        work = [&] { return keysCycle(gnome, key, [] { return std::make_unique<dorvo::GnomeHotKeys>(true); }); };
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

// A sleep hold taken and given back every half second, through whatever the desktop offers first on the bus.
int inhibitorPeer(const std::string& peer, char** argv, double seconds) {
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[2]), "bench");
    auto pid = static_cast<pid_t>(std::atoi(argv[3]));
    dorvo::DesktopInhibitor inhibitor(bus, bus);
    // The screen saver is asked only for a display hold, after logind.
    const auto type = peer == "screen-saver" ? dorvo::AssertionType::PreventUserIdleDisplaySleep
                                             : dorvo::AssertionType::PreventUserIdleSystemSleep;
    std::unique_ptr<dorvo::PowerAssertion> held;
    auto work = [&]() -> Quit {
        if (held) {
            held.reset();
        } else {
            held = inhibitor.createAssertion(type, "bench").assertion;
        }
        return Quit{};
    };
    Figures quiet = runWork(
        seconds, false, work, [] {}, [] {});
    held.reset();
    Figures stalled = runWork(
        seconds, true, work, [pid] { ::kill(pid, SIGSTOP); }, [pid] { ::kill(pid, SIGCONT); });
    held.reset();
    const std::string label = peer == "portal-hold"       ? "portal hold"
                              : peer == "session-manager" ? "session manager"
                              : peer == "screen-saver"    ? "screen saver"
                                                          : peer;
    print(label.c_str(), quiet, stalled);
    return 0;
}

// What Dorvo asks of the desktop portal besides a hold: the remote desktop's pointer (its offer read at start, the
// session wanted, a nudge) and the animation setting, each made anew every half second (the one before dropped, as
// at quit).
int portalPeer(char** argv, double seconds) {
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[2]), "bench");
    auto pid = static_cast<pid_t>(std::atoi(argv[3]));
    std::unique_ptr<dorvo::PortalRemoteDesktop> pointer;
    std::unique_ptr<dorvo::PortalMotionPreference> motion;
    int nudges = 0;
    auto work = [&]() -> Quit {
        Quit quit = quitting([&] {
            pointer.reset();
            motion.reset();
        });
        pointer = std::make_unique<dorvo::PortalRemoteDesktop>(bus);
        pointer->setMovesWanted(true);
        (void)pointer->status();
        pointer->moveBy(++nudges % 2 == 0 ? 1 : -1, 0);
        motion = std::make_unique<dorvo::PortalMotionPreference>(bus);
        (void)motion->reduceMotion();
        return quit;
    };
    auto finish = [&] {
        pointer.reset();
        motion.reset();
    };
    Figures quiet = runWork(
        seconds, false, work, [] {}, [] {});
    finish();
    Figures stalled = runWork(
        seconds, true, work, [pid] { ::kill(pid, SIGSTOP); }, [pid] { ::kill(pid, SIGCONT); });
    finish();
    print("portal", quiet, stalled);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) != "mutter") {
        if (argc < 4) {
            std::fprintf(stderr,
                         "usage: %s kglobalaccel BUS PID | sway SOCKET PID | gsettings STALL_FILE PIDS_FILE "
                         "| portal BUS PID | session-manager|screen-saver|logind|portal-hold BUS PID [SECONDS]\n",
                         argv[0]);
            return 2;
        }
        QCoreApplication app(argc, argv);
        double seconds = argc > 4 ? std::atof(argv[4]) : 8.0;
        std::string peer = argv[1];
        if (peer == "session-manager" || peer == "screen-saver" || peer == "logind" || peer == "portal-hold") {
            return inhibitorPeer(peer, argv, seconds);
        }
        if (peer == "portal") {
            return portalPeer(argv, seconds);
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
