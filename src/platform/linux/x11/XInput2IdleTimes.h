// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/InputEventType.h"
#include "platform/Subscription.h"
#include "platform/linux/x11/X11Connection.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>

namespace dorvo {

// Seconds since the session's last input of each kind, from XInput2 raw events on the root window of its own
// X connection. Every device counts, the XTEST ones too: remote-desktop servers and xdotool deliver the user's
// input through XTEST, and so does this program's own pointer move (the movement step tells its echo apart).
// Kinds: key down/up (modifier keys count as flags changed instead), mouse moved, left/right/other mouse
// dragged (motion while that button is held), left/right mouse down, left mouse up, scroll wheel (buttons 4-7).
//
// Pointer motion on the root window counts too: a pointer warped by another program (xdotool's absolute move,
// some remote-control tools) makes no raw event. It arrives only while no window under the pointer selects
// motion for itself (on a desktop full of windows a warp may go unseen).
//
// Raw events are selected only while a watch lives (`watch()`): each of them would otherwise wake the program
// for every key the user types. Each event counts from the server's own timestamp, converted to the monotonic
// clock through a reference pair taken at a round trip when the watch begins, so an event read late is not
// taken for a recent one. A watch starts from the server's idle counter (XScreenSaver): input just before it
// counts for every kind. Outside a watch, and without XInput2, every kind answers the idle counter.
// Seconds on the monotonic clock; a kind never seen answers the time since boot (large). Main thread only;
// events are read on the Qt event loop.
class XInput2IdleTimes {
public:
    enum class Source {
        XInput2,     // raw events, one time per kind while watched
        ScreenSaver, // the server's idle counter, the same for every kind
        Absent,      // no X server or neither extension: every kind answers "large"
    };

    // Watches `displayName` (nullptr: $DISPLAY) on a connection of its own.
    explicit XInput2IdleTimes(const char* displayName = nullptr);
    ~XInput2IdleTimes();
    XInput2IdleTimes(const XInput2IdleTimes&) = delete;
    XInput2IdleTimes& operator=(const XInput2IdleTimes&) = delete;

    // Watches with the XScreenSaver counter only, as on a server without XInput2.
    static std::unique_ptr<XInput2IdleTimes> screenSaverOnlyForTesting(const char* displayName);

    // Seconds since the last input of `type`. Reads what the server sent so far first, so the answer does not
    // wait for the event loop.
    double secondsSinceLastEvent(InputEventType type) const;
    // Follows raw input while the handle lives; handles may overlap. The handle may outlive this object.
    std::unique_ptr<Subscription> watch();
    // Whether raw input is selected now.
    bool watching() const { return selected_; }
    Source source() const { return source_; }

private:
    XInput2IdleTimes(const char* displayName, bool useXInput2);
    void handle(XEvent& event);
    void readModifierKeys();
    void note(InputEventType type, unsigned long serverTime);
    void select(bool on);
    void takeTimeReference();
    // Seconds since the last input of any kind by the server's idle counter; negative when it cannot be read.
    double serverIdleSeconds() const;

    std::unique_ptr<X11Connection> connection_;
    Source source_ = Source::Absent;
    bool hasScreenSaver_ = false;
    int xiOpcode_ = -1;
    unsigned long timeWindow_ = 0;
    // A server time (milliseconds, wrapping at 32 bits) and the monotonic seconds it corresponds to.
    unsigned long referenceServerTime_ = 0;
    double referenceUptime_ = 0;
    bool selected_ = false;
    std::shared_ptr<int> watches_ = std::make_shared<int>(0);
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::set<unsigned> modifierKeys_;
    // Buttons held now per device (bit n: button n), to tell a drag from a move.
    std::map<int, std::uint32_t> heldButtons_;
    // Monotonic seconds of the last input of each kind seen, and of any input before the watch began.
    std::map<InputEventType, double> lastSeen_;
    double lastBeforeWatch_ = -1;
};

} // namespace dorvo
