// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/DisplayGeometry.h"

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dorvo::testing {

// One of the headless compositors scripts/test-wayland.sh starts.
struct Compositor {
    std::string name;              // "sway", "kwin", "mutter", "weston"
    std::string pointerMechanism;  // the mechanism that moves the pointer there (empty: none)
    std::string idleMechanism;     // the idle counter there (empty: none)

    // The compositor's socket (absolute path), from DORVO_TEST_<NAME>_DISPLAY; fails the test when unset.
    QString display() const;
    // The compositor's own session bus (GNOME's and KDE's services), or the process's session bus where the
    // compositor has none of its own. A connection of its own per call site name.
    QDBusConnection bus(const QString& connectionName) const;
    // sway's IPC socket, from DORVO_TEST_SWAY_SOCKET on sway (fails the test when unset); empty elsewhere.
    QByteArray swaySocket() const;
};

// For test names: "sway", "kwin", "mutter".
std::string compositorName(const Compositor& compositor);

// The main display of every rig compositor: one virtual output of 1280 x 720 at the origin.
constexpr DisplayRect kRigDisplay{0, 0, 1280, 720};

// The fullscreen window that logs pointer events (dorvo_pointer_log_window), on one compositor. Its lines
// are read on the Qt event loop.
class PointerLogWindow {
public:
    explicit PointerLogWindow(const QString& display);
    ~PointerLogWindow();
    PointerLogWindow(const PointerLogWindow&) = delete;
    PointerLogWindow& operator=(const PointerLogWindow&) = delete;

    // Waits until the window is on screen.
    bool waitReady();
    // Whether the pointer has entered the window.
    bool entered();
    // The pointer's positions in the window seen so far from motion events, oldest first. (An enter event may
    // carry the position from before the motion that caused it, so only motions count.)
    const std::vector<DisplayPoint>& positions();
    // Holds an idle inhibitor on the window (as a video player does while it plays), or lets it go; each waits
    // until the compositor has it. False when the compositor offers no idle inhibitors.
    bool inhibitIdle();
    bool releaseIdle();
    // Waits until the window has seen more than `count` motions.
    bool waitForPositionsBeyond(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Everything it printed, for failure messages.
    QString transcript() const { return transcript_; }

private:
    void readLines();

    QProcess process_;
    QString transcript_;
    QByteArray pending_;
    bool ready_ = false;
    bool entered_ = false;
    int inhibiting_ = 0;
    int released_ = 0;
    bool refused_ = false;
    std::vector<DisplayPoint> positions_;
};

} // namespace dorvo::testing
