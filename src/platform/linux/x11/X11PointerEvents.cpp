// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/x11/X11PointerEvents.h"

#include "platform/linux/qt/Logging.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <cmath>
#include <limits>

namespace dorvo {

namespace {

// Coordinates the X protocol can carry (16-bit signed).
constexpr double kMinCoordinate = std::numeric_limits<short>::min();
constexpr double kMaxCoordinate = std::numeric_limits<short>::max();

} // namespace

X11PointerEvents::X11PointerEvents(const char* displayName)
    : connection_(displayName), idle_(std::make_unique<XInput2IdleTimes>(displayName)) {
    // XTEST is looked for once; makeMouseMoved and post rely on the stored answer. The idle times
    // use a connection of their own and do not depend on it.
    if (Display* display = connection_.display()) {
        int event = 0;
        int error = 0;
        int major = 0;
        int minor = 0;
        hasXTest_ = XTestQueryExtension(display, &event, &error, &major, &minor);
        connection_.drain();
        if (hasXTest_) {
            qCDebug(lcX11, "the pointer moves through XTEST %d.%d", major, minor);
        } else {
            qCDebug(lcX11, "the X server has no XTEST extension; the pointer cannot be moved");
        }
    } else {
        qCDebug(lcX11, "no X display; the pointer cannot be moved");
    }
}

// One round trip to the server. The result is empty only without a display; a pointer on another X
// screen still gives a state, with sameScreen false, and callers decide whether that matters.
std::optional<X11PointerEvents::PointerState> X11PointerEvents::queryPointer() const {
    Display* display = connection_.display();
    if (display == nullptr) {
        return std::nullopt;
    }
    Window root = 0;
    Window child = 0;
    int x = 0;
    int y = 0;
    PointerState state;
    state.sameScreen = XQueryPointer(display, DefaultRootWindow(display), &root, &child, &state.rootX, &state.rootY, &x,
                                     &y, &state.mask);
    connection_.drain();
    return state;
}

// X numbers the buttons left, middle, right, while the result has left in bit 0, right in bit 1
// and middle in bit 2. Left and middle held together give 1 | 4 = 5. Without a display the answer
// is 0, the same as for no button pressed.
unsigned X11PointerEvents::pressedMouseButtons() const {
    std::optional<PointerState> pointer = queryPointer();
    if (!pointer) {
        return 0;
    }
    unsigned buttons = 0;
    if ((pointer->mask & Button1Mask) != 0) {
        buttons |= 1u << 0;
    }
    if ((pointer->mask & Button3Mask) != 0) {
        buttons |= 1u << 1;
    }
    if ((pointer->mask & Button2Mask) != 0) {
        buttons |= 1u << 2;
    }
    return buttons;
}

double X11PointerEvents::secondsSinceLastEvent(InputEventType type) const {
    return idle_->secondsSinceLastEvent(type);
}

std::optional<DisplayPoint> X11PointerEvents::location() const {
    std::optional<PointerState> pointer = queryPointer();
    // On another X screen the pointer's coordinates are not ours.
    if (!pointer || !pointer->sameScreen) {
        return std::nullopt;
    }
    return DisplayPoint{static_cast<double>(pointer->rootX), static_cast<double>(pointer->rootY)};
}

std::optional<PointerMove> X11PointerEvents::makeMouseMoved(DisplayPoint to) {
    if (connection_.display() == nullptr || !hasXTest_) {
        return std::nullopt;
    }
    // Rounded before the range check, so that the point checked is the one sent: 32767.4 becomes
    // 32767 and passes, 32767.5 becomes 32768 and is refused.
    DisplayPoint rounded{std::round(to.x), std::round(to.y)};
    // Written as a negated "inside" test so that NaN, for which every comparison is false, is
    // refused too.
    if (!(rounded.x >= kMinCoordinate && rounded.x <= kMaxCoordinate && rounded.y >= kMinCoordinate &&
          rounded.y <= kMaxCoordinate)) {
        return std::nullopt;
    }
    return PointerMove{.to = rounded, .by = std::nullopt};
}

void X11PointerEvents::post(const PointerMove& move) {
    Display* display = connection_.display();
    if (display == nullptr || !hasXTest_) {
        return;
    }
    // Uses only the absolute target. The casts lose nothing for a point from makeMouseMoved, which
    // is already whole and within 16 bits; the range is not checked again here.
    XTestFakeMotionEvent(display, DefaultScreen(display), static_cast<int>(move.to.x), static_cast<int>(move.to.y),
                         CurrentTime);
    // The server has moved the pointer when this returns, so any input after it comes after our move.
    XSync(display, False);
    connection_.drain();
}

} // namespace dorvo
