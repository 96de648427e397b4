// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/x11/XInput2IdleTimes.h"

#include "platform/linux/qt/Logging.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/scrnsaver.h>
#include <algorithm>
#include <chrono>

namespace dorvo {

namespace {

// Tells how long ago each kind of input last happened on an X server: per kind from XInput2 events
// while a watch lives, otherwise from the screen saver's one idle counter. Events reach handle(),
// which picks the kind, and note() stores their server time, converted to the local monotonic
// clock, in lastSeen_. secondsSinceLastEvent() drains the connection first and then compares the
// stored time with now. The conversion needs the pair of clock readings from takeTimeReference(),
// so select() takes it before it lets raw events be handled.
double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Buttons outside 1 to 31 give 0: the shift stays within 32 bits, and pressing or releasing such a
// button leaves the held mask as it was. Button 3 gives 8.
constexpr std::uint32_t bit(int button) {
    return button > 0 && button < 32 ? (std::uint32_t{1} << button) : 0;
}

} // namespace

XInput2IdleTimes::XInput2IdleTimes(const char* displayName) : XInput2IdleTimes(displayName, true) {}

std::unique_ptr<XInput2IdleTimes> XInput2IdleTimes::screenSaverOnlyForTesting(const char* displayName) {
    return std::unique_ptr<XInput2IdleTimes>(new XInput2IdleTimes(displayName, false));
}

XInput2IdleTimes::XInput2IdleTimes(const char* displayName, bool useXInput2)
    : connection_(std::make_unique<X11Connection>(displayName, [this](XEvent& event) { handle(event); })) {
    Display* display = connection_->display();
    if (display == nullptr) {
        qCDebug(lcX11, "no X display; no idle times");
        return;
    }
    int event = 0;
    int error = 0;
    hasScreenSaver_ = XScreenSaverQueryExtension(display, &event, &error) != 0;
    // Goes in as the version this client asks for and comes back as the one the server answers,
    // which the log line below prints.
    int major = 2;
    int minor = 2;
    if (useXInput2 && XQueryExtension(display, "XInputExtension", &xiOpcode_, &event, &error) &&
        XIQueryVersion(display, &major, &minor) == Success && major >= 2) {
        source_ = Source::XInput2;
        readModifierKeys();
        // A window of our own, never mapped, whose property changes tell the server's time.
        XSetWindowAttributes attributes{};
        attributes.event_mask = PropertyChangeMask;
        timeWindow_ = XCreateWindow(display, DefaultRootWindow(display), -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent,
                                    CWEventMask, &attributes);
    } else if (hasScreenSaver_) {
        source_ = Source::ScreenSaver;
    }
    connection_->drain();
    switch (source_) {
    case Source::XInput2:
        qCDebug(lcX11, "idle times from XInput2 %d.%d raw events, per kind of input", major, minor);
        break;
    case Source::ScreenSaver:
        qCDebug(lcX11, "idle times from the MIT-SCREEN-SAVER counter, one for all input (%s)",
                useXInput2 ? "the X server has no XInput 2" : "XInput2 not used");
        break;
    case Source::Absent:
        qCDebug(lcX11, "no idle times: the X server has neither XInput 2 nor MIT-SCREEN-SAVER");
        break;
    }
}

XInput2IdleTimes::~XInput2IdleTimes() {
    *alive_ = false;
    // connection_ is a member, so it is still open while this body runs.
    if (Display* display = connection_->display(); display != nullptr && timeWindow_ != 0) {
        XDestroyWindow(display, timeWindow_);
    }
}

// Only the first watch selects and only the end of the last one deselects: two overlapping watches
// take the count through 1, 2, 1, 0, and select() runs at the first 1 and at the 0.
std::unique_ptr<Subscription> XInput2IdleTimes::watch() {
    if (++*watches_ == 1) {
        select(true);
    }
    // The count and the flag are shared with the subscription, which may therefore outlive this
    // object: it still counts down, but touches `this` only while *alive is true.
    return std::make_unique<CallbackSubscription>([this, watches = watches_, alive = alive_] {
        if (--*watches == 0 && *alive) {
            select(false);
        }
    });
}

void XInput2IdleTimes::select(bool on) {
    Display* display = connection_->display();
    if (display == nullptr || source_ != Source::XInput2 || on == selected_) {
        return;
    }
    // Stays all zero when switching off; an empty mask ends the selection.
    unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
    if (on) {
        XISetMask(mask, XI_RawKeyPress);
        XISetMask(mask, XI_RawKeyRelease);
        XISetMask(mask, XI_RawButtonPress);
        XISetMask(mask, XI_RawButtonRelease);
        XISetMask(mask, XI_RawMotion);
        // A warp (another program putting the pointer somewhere) makes no raw event, only pointer motion; it
        // reaches the root window when no window under the pointer takes it first.
        XISetMask(mask, XI_Motion);
    }
    XIEventMask eventMask{XIAllDevices, sizeof(mask), mask};
    {
        // A refused selection shows up only as a later X error, so the trap waits for the server
        // first. On failure selected_ keeps its old value.
        X11ErrorTrap trap(display);
        XISelectEvents(display, DefaultRootWindow(display), &eventMask, 1);
        if (trap.sync() != Success) {
            connection_->drain();
            return;
        }
    }
    selected_ = on;
    if (on) {
        // Left from an earlier watch: a button released while nothing was selected would otherwise
        // still count as held and turn moves into drags.
        lastSeen_.clear();
        heldButtons_.clear();
        // Before any raw event is read (they wait in the queue meanwhile).
        takeTimeReference();
        // Input from before the selection is known only as the server's idle time, for every kind at once.
        double idle = serverIdleSeconds();
        // With the clock at 1000 s and 30 s idle this is 970; -1 means unknown.
        lastBeforeWatch_ = idle >= 0 ? monotonicSeconds() - idle : -1;
    }
    connection_->drain();
}

void XInput2IdleTimes::takeTimeReference() {
    Display* display = connection_->display();
    if (timeWindow_ == 0) {
        return;
    }
    // Appending nothing to a property still makes the server send PropertyNotify, stamped with its time.
    Atom atom = XInternAtom(display, "_DORVO_SERVER_TIME", False);
    double sent = monotonicSeconds();
    XChangeProperty(display, timeWindow_, atom, XA_INTEGER, 32, PropModeAppend, nullptr, 0);
    XEvent event;
    // Blocks until the notification arrives and takes only property events of this window, leaving
    // other events queued.
    XWindowEvent(display, timeWindow_, PropertyChangeMask, &event);
    double received = monotonicSeconds();
    referenceServerTime_ = event.xproperty.time;
    // The server stamped the event somewhere between the two readings, so the midpoint is off by
    // at most half the round trip: 10.000 and 10.004 give 10.002.
    referenceUptime_ = (sent + received) / 2;
}

// Returns -1 when there is no display, no extension or no answer; callers test for that before
// using the value.
double XInput2IdleTimes::serverIdleSeconds() const {
    Display* display = connection_->display();
    if (display == nullptr || !hasScreenSaver_) {
        return -1;
    }
    double seconds = -1;
    if (XScreenSaverInfo* info = XScreenSaverAllocInfo()) {
        if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info) != 0) {
            seconds = static_cast<double>(info->idle) / 1000.0;
        }
        XFree(info);
    }
    connection_->drain();
    return seconds;
}

double XInput2IdleTimes::secondsSinceLastEvent(InputEventType type) const {
    connection_->drain();
    double now = monotonicSeconds();
    if (!selected_) {
        double idle = serverIdleSeconds();
        return idle >= 0 ? idle : now;
    }
    double last = lastBeforeWatch_;
    if (auto found = lastSeen_.find(type); found != lastSeen_.end()) {
        last = std::max(last, found->second);
    }
    // If lastBeforeWatch_ is 970, a key went down at 990 and now is 1000, KeyDown gives 10 and a
    // kind not seen since gives 30. A converted time can lie slightly ahead of the local clock,
    // hence the floor of 0. With nothing known the result is the whole clock reading.
    return last >= 0 ? std::max(now - last, 0.0) : now;
}

void XInput2IdleTimes::note(InputEventType type, unsigned long serverTime) {
    // Server time counts milliseconds in 32 bits; the signed difference from the reference survives the wrap.
    auto delta = static_cast<std::int32_t>(static_cast<std::uint32_t>(serverTime - referenceServerTime_));
    // Across the wrap, a reference of 4294967000 and an event at 704 give a delta of 1000, one
    // second later.
    double at = referenceUptime_ + delta / 1000.0;
    double& last = lastSeen_[type];
    last = std::max(last, at);
}

void XInput2IdleTimes::readModifierKeys() {
    modifierKeys_.clear();
    XModifierKeymap* map = XGetModifierMapping(connection_->display());
    if (map == nullptr) {
        return;
    }
    // The map holds max_keypermod key codes for each of the 8 modifiers; 0 marks an unused slot.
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
    // XGetEventData comes last, so data is claimed only for XInput events. Each path after it must
    // call XFreeEventData.
    if (event.type != GenericEvent || event.xcookie.extension != xiOpcode_ ||
        !XGetEventData(connection_->display(), &event.xcookie)) {
        return;
    }
    if (event.xcookie.evtype == XI_Motion) {
        const auto* motion = static_cast<const XIDeviceEvent*>(event.xcookie.data);
        const XIButtonState& buttons = motion->buttons;
        // The mask is only mask_len bytes long, so a button beyond it counts as not held: one byte
        // covers buttons 0 to 7.
        auto held = [&](int button) { return button < buttons.mask_len * 8 && XIMaskIsSet(buttons.mask, button); };
        bool any = false;
        for (int button = 1; button < buttons.mask_len * 8 && !any; ++button) {
            any = XIMaskIsSet(buttons.mask, button);
        }
        note(held(1)   ? InputEventType::LeftMouseDragged
             : held(3) ? InputEventType::RightMouseDragged
             : any     ? InputEventType::OtherMouseDragged
                       : InputEventType::MouseMoved,
             motion->time);
        XFreeEventData(connection_->display(), &event.xcookie);
        return;
    }
    const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
    // Kept per device, so a release on one does not clear the same button held on another.
    std::uint32_t& held = heldButtons_[raw->deviceid];
    switch (event.xcookie.evtype) {
    case XI_RawKeyPress:
    case XI_RawKeyRelease: {
        bool press = event.xcookie.evtype == XI_RawKeyPress;
        // For raw key events the detail is the key code, and a modifier's press and release both
        // count as FlagsChanged.
        if (modifierKeys_.count(static_cast<unsigned>(raw->detail)) != 0) {
            note(InputEventType::FlagsChanged, raw->time);
        } else {
            note(press ? InputEventType::KeyDown : InputEventType::KeyUp, raw->time);
        }
        break;
    }
    case XI_RawButtonPress:
        // X reports wheel steps as presses of buttons 4 to 7. They are not marked as held, so
        // scrolling never turns motion into a drag.
        if (raw->detail >= 4 && raw->detail <= 7) {
            note(InputEventType::ScrollWheel, raw->time);
            break;
        }
        held |= bit(raw->detail);
        if (raw->detail == 1) {
            note(InputEventType::LeftMouseDown, raw->time);
        } else if (raw->detail == 3) {
            note(InputEventType::RightMouseDown, raw->time);
        }
        break;
    case XI_RawButtonRelease:
        held &= ~bit(raw->detail);
        if (raw->detail == 1) {
            note(InputEventType::LeftMouseUp, raw->time);
        }
        break;
    case XI_RawMotion: {
        std::uint32_t any = 0;
        // Buttons of all devices count together, so moving one device while another holds a button
        // is a drag. Left wins over right, and right over the rest.
        for (const auto& [device, buttons] : heldButtons_) {
            any |= buttons;
        }
        if ((any & bit(1)) != 0) {
            note(InputEventType::LeftMouseDragged, raw->time);
        } else if ((any & bit(3)) != 0) {
            note(InputEventType::RightMouseDragged, raw->time);
        } else if (any != 0) {
            note(InputEventType::OtherMouseDragged, raw->time);
        } else {
            note(InputEventType::MouseMoved, raw->time);
        }
        break;
    }
    default:
        break;
    }
    XFreeEventData(connection_->display(), &event.xcookie);
}

} // namespace dorvo
