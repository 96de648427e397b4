/*
 * Answers how long ago each kind of input last happened, from XInput2 raw events or, failing
 * those, the server's idle counter. The constructor picks the source once. handle() sorts each raw
 * event into a kind and note() stamps it in lastSeen_, with modifierKeys_ separating modifiers
 * from other keys and heldButtons_ separating drags from moves. secondsSinceLastEvent() drains the
 * connection before it reads a stamp.
 */
#include "platform/linux/XInput2IdleTimes.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/scrnsaver.h>
#include <chrono>

namespace dorvo {

namespace {

double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Mask of one button, so bit(3) is 8. Numbers outside 1 to 31 give 0, because shifting a 32-bit
// value by 32 or more is undefined; such a button leaves the held mask unchanged.
constexpr std::uint32_t bit(int button) {
    return button > 0 && button < 32 ? (std::uint32_t{1} << button) : 0;
}

} // namespace

XInput2IdleTimes::XInput2IdleTimes(const char* displayName) : XInput2IdleTimes(displayName, true) {}

std::unique_ptr<XInput2IdleTimes> XInput2IdleTimes::screenSaverOnlyForTesting(const char* displayName) {
    return std::unique_ptr<XInput2IdleTimes>(new XInput2IdleTimes(displayName, false));
}

// The event handler captures `this`, so the object must keep its address; deleting the copy
// operations also rules out moves. Without a display the source stays Absent.
XInput2IdleTimes::XInput2IdleTimes(const char* displayName, bool useXInput2)
    : connection_(std::make_unique<X11Connection>(displayName, [this](XEvent& event) { handle(event); })) {
    Display* display = connection_->display();
    if (display == nullptr) {
        return;
    }
    int event = 0;
    int error = 0;
    // XIQueryVersion reads the wanted version, 2.2, from these two and overwrites them with the
    // one to use.
    int major = 2;
    int minor = 2;
    if (useXInput2 && XQueryExtension(display, "XInputExtension", &xiOpcode_, &event, &error) &&
        XIQueryVersion(display, &major, &minor) == Success && major >= 2) {
        unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(mask, XI_RawKeyPress);
        XISetMask(mask, XI_RawKeyRelease);
        XISetMask(mask, XI_RawButtonPress);
        XISetMask(mask, XI_RawButtonRelease);
        XISetMask(mask, XI_RawMotion);
        XIEventMask eventMask{XIAllDevices, sizeof(mask), mask};
        X11ErrorTrap trap(display);
        XISelectEvents(display, DefaultRootWindow(display), &eventMask, 1);
        // A failed selection is reported asynchronously, so the source becomes XInput2 only after
        // the server has processed the request without error.
        if (trap.sync() == Success) {
            source_ = Source::XInput2;
            readModifierKeys();
        }
    }
    if (source_ == Source::Absent && XScreenSaverQueryExtension(display, &event, &error)) {
        source_ = Source::ScreenSaver;
    }
    // The round trips above may have moved events into Xlib's queue, where the socket no longer
    // announces them, so they are handled now.
    connection_->drain();
}

double XInput2IdleTimes::secondsSinceLastEvent(InputEventType type) const {
    double now = monotonicSeconds();
    Display* display = connection_->display();
    if (source_ == Source::ScreenSaver) {
        // Stays at this large value if the counter cannot be read.
        double seconds = now;
        if (XScreenSaverInfo* info = XScreenSaverAllocInfo()) {
            if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info) != 0) {
                // The counter is in milliseconds: 2500 becomes 2.5 seconds.
                seconds = static_cast<double>(info->idle) / 1000.0;
            }
            XFree(info);
        }
        connection_->drain();
        return seconds;
    }
    connection_->drain();
    auto found = lastSeen_.find(type);
    if (found == lastSeen_.end()) {
        return now;
    }
    return now - found->second;
}

void XInput2IdleTimes::note(InputEventType type) {
    lastSeen_[type] = monotonicSeconds();
}

void XInput2IdleTimes::readModifierKeys() {
    // Rebuilt from nothing, so keys that stopped being modifiers after a remap do not linger.
    modifierKeys_.clear();
    XModifierKeymap* map = XGetModifierMapping(connection_->display());
    if (map == nullptr) {
        return;
    }
    // Eight modifiers with max_keypermod slots each: 4 per modifier makes 32 slots. Unused slots
    // hold 0.
    for (int i = 0; i < 8 * map->max_keypermod; ++i) {
        if (map->modifiermap[i] != 0) {
            modifierKeys_.insert(map->modifiermap[i]);
        }
    }
    XFreeModifiermap(map);
}

void XInput2IdleTimes::handle(XEvent& event) {
    if (event.type == MappingNotify) {
        XRefreshKeyboardMapping(&event.xmapping);
        if (event.xmapping.request == MappingModifier) {
            readModifierKeys();
        }
        return;
    }
    // XGetEventData comes last because its success must be matched by XFreeEventData at the end of
    // this function. The cases below therefore leave with break, not return.
    if (event.type != GenericEvent || event.xcookie.extension != xiOpcode_ ||
        !XGetEventData(connection_->display(), &event.xcookie)) {
        return;
    }
    const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
    std::uint32_t& held = heldButtons_[raw->deviceid];
    switch (event.xcookie.evtype) {
    case XI_RawKeyPress:
    case XI_RawKeyRelease: {
        bool press = event.xcookie.evtype == XI_RawKeyPress;
        // Both press and release of a modifier land here, so letting go of Shift does not count as
        // KeyUp.
        if (modifierKeys_.count(static_cast<unsigned>(raw->detail)) != 0) {
            note(InputEventType::FlagsChanged);
        } else {
            note(press ? InputEventType::KeyDown : InputEventType::KeyUp);
        }
        break;
    }
    case XI_RawButtonPress:
        // Wheel steps arrive as button presses. Leaving before the held mask is updated keeps
        // scrolling from turning later motion into a drag.
        if (raw->detail >= 4 && raw->detail <= 7) {
            note(InputEventType::ScrollWheel);
            break;
        }
        held |= bit(raw->detail);
        if (raw->detail == 1) {
            note(InputEventType::LeftMouseDown);
        } else if (raw->detail == 3) {
            note(InputEventType::RightMouseDown);
        }
        break;
    case XI_RawButtonRelease:
        // Clearing a bit that was not set changes nothing, which covers wheel releases and buttons
        // pressed before the watch began.
        held &= ~bit(raw->detail);
        if (raw->detail == 1) {
            note(InputEventType::LeftMouseUp);
        }
        break;
    case XI_RawMotion: {
        // Buttons are merged over all devices, since one may hold the button while another moves.
        // Left wins over right, and right over the rest: buttons 1 and 3 held give 2 | 8 = 10, a
        // left drag.
        std::uint32_t any = 0;
        for (const auto& [device, buttons] : heldButtons_) {
            any |= buttons;
        }
        if ((any & bit(1)) != 0) {
            note(InputEventType::LeftMouseDragged);
        } else if ((any & bit(3)) != 0) {
            note(InputEventType::RightMouseDragged);
        } else if (any != 0) {
            note(InputEventType::OtherMouseDragged);
        } else {
            note(InputEventType::MouseMoved);
        }
        break;
    }
    default:
        break;
    }
    XFreeEventData(connection_->display(), &event.xcookie);
}

} // namespace dorvo
