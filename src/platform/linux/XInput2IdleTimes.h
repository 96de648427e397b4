#pragma once

#include "platform/InputEventType.h"
#include "platform/linux/X11Connection.h"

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
// Without XInput2 every kind answers the XScreenSaver idle counter. Seconds on the monotonic clock; a kind
// never seen answers the time since boot (large). Main thread only; events are read on the Qt event loop.
class XInput2IdleTimes {
public:
    enum class Source {
        XInput2,     // raw events, one time per kind
        ScreenSaver, // the server's idle counter, the same for every kind
        Absent,      // no X server or neither extension: every kind answers "large"
    };

    // Watches `displayName` (nullptr: $DISPLAY) on a connection of its own.
    explicit XInput2IdleTimes(const char* displayName = nullptr);
    XInput2IdleTimes(const XInput2IdleTimes&) = delete;
    XInput2IdleTimes& operator=(const XInput2IdleTimes&) = delete;

    // Watches with the XScreenSaver counter only, as on a server without XInput2.
    static std::unique_ptr<XInput2IdleTimes> screenSaverOnlyForTesting(const char* displayName);

    // Seconds since the last input of `type`. Reads what the server sent so far first, so the answer does not
    // wait for the event loop.
    double secondsSinceLastEvent(InputEventType type) const;
    Source source() const { return source_; }

private:
    XInput2IdleTimes(const char* displayName, bool useXInput2);
    void handle(XEvent& event);
    void readModifierKeys();
    void note(InputEventType type);

    std::unique_ptr<X11Connection> connection_;
    Source source_ = Source::Absent;
    int xiOpcode_ = -1;
    std::set<unsigned> modifierKeys_;
    // Buttons held now per device (bit n: button n), to tell a drag from a move.
    std::map<int, std::uint32_t> heldButtons_;
    // Monotonic seconds of the last input of each kind seen.
    std::map<InputEventType, double> lastSeen_;
};

} // namespace dorvo
