// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Movement.h"

#include <array>
#include <cmath>
#include <numbers>
#include <string>

namespace dorvo {

namespace {

// The kinds of input that count as the user's own activity, in the order they are examined.
constexpr std::array<InputEventType, 10> kActivityTypes{
    InputEventType::KeyDown,           InputEventType::KeyUp,
    InputEventType::FlagsChanged,      InputEventType::MouseMoved,
    InputEventType::LeftMouseDown,     InputEventType::RightMouseDown,
    InputEventType::LeftMouseDragged,  InputEventType::RightMouseDragged,
    InputEventType::OtherMouseDragged, InputEventType::ScrollWheel,
};

} // namespace

DisplayPoint movementDestination(DisplayPoint from, const DisplayRect& in, bool positive, double distance,
                                 const Choice<Pattern>& pattern, int phase) {
    double sign = positive ? 1.0 : -1.0;
    double dx = 0;
    double dy = 0;
    if (pattern == Pattern::Circle) {
        int k = phase % 16;
        double theta0 = k * std::numbers::pi * 0.125;
        double theta1 = (k + 1) * std::numbers::pi * 0.125;
        dx = distance * (std::cos(theta1) - std::cos(theta0));
        dy = distance * (std::sin(theta1) - std::sin(theta0));
    } else if (pattern == Pattern::Vertical) {
        dy = sign * distance;
    } else {
        dx = sign * distance;
    }
    DisplayPoint forward{from.x + dx, from.y + dy};
    if (in.contains(forward)) {
        return forward;
    }
    DisplayPoint backward{from.x - dx, from.y - dy};
    if (in.contains(backward)) {
        return backward;
    }
    return from;
}

bool PointerMover::userWasActive(const Preferences& preferences) const {
    double now = secondsSince1970(platform_.clock.now());
    double injected = secondsSince1970(lastInjection);
    for (InputEventType type : kActivityTypes) {
        double seconds = platform_.pointerEvents.secondsSinceLastEvent(type);
        if (seconds >= static_cast<double>(preferences.idleSeconds)) {
            continue;
        }
        // Posting a move shows up as a mouse-moved event of the session. It is ours when it came at the moment
        // of our post and the pointer is still where we put it; the user's move in that moment went elsewhere.
        bool echo = type == InputEventType::MouseMoved && std::abs((now - seconds) - injected) < kEchoWindow &&
                    pointerStillAtLastInjection();
        if (!echo) {
            return true;
        }
    }
    return false;
}

bool PointerMover::pointerStillAtLastInjection() const {
    // Where the session does not tell the place, the pointer's backend tells its own moves apart itself.
    if (!platform_.pointerEvents.tellsLocation()) {
        return true;
    }
    if (!lastInjectionPoint) {
        return false;
    }
    std::optional<DisplayPoint> location = platform_.pointerEvents.location();
    // Half a point either way: a backend may report the pointer in whole device pixels.
    return location && std::abs(location->x - lastInjectionPoint->x) <= 0.5 &&
           std::abs(location->y - lastInjectionPoint->y) <= 0.5;
}

WiggleOutcome PointerMover::wiggle(bool running, bool locked, const Preferences& preferences, std::int64_t distance) {
    if (!running || locked || preferences.mode == Mode::QuietKeepAwake) {
        return WiggleOutcome::Skipped;
    }
    if (!consoleSessionIsInteractive(platform_.consoleSession)) {
        return WiggleOutcome::PauseNeeded;
    }
    if (!platform_.accessibility.hasPointerMechanism() || !platform_.accessibility.isProcessTrusted()) {
        return WiggleOutcome::ReconcileNeeded;
    }
    if (platform_.pointerEvents.pressedMouseButtons() != 0) {
        return WiggleOutcome::Skipped;
    }
    // Input the session hides may be the user's: never move then.
    if (!platform_.pointerEvents.inputKnown()) {
        return WiggleOutcome::InputUnknown;
    }
    if (userWasActive(preferences)) {
        return WiggleOutcome::Skipped;
    }
    std::optional<DisplayPoint> location = platform_.pointerEvents.location();
    if (!location) {
        // A session that never tells where the pointer is still gets its nudges, without the display, the
        // region and the edge margin, which need the place.
        return platform_.pointerEvents.tellsLocation() ? WiggleOutcome::Skipped : wiggleBy(preferences, distance);
    }
    DisplayPoint p = *location;

    // Displays without an identifier are left out and do not count in the numbering.
    std::vector<DisplayRect> displays;
    for (const ScreenInfo& screen : platform_.screens.screens()) {
        if (screen.id) {
            displays.push_back(screen.bounds);
        }
    }
    std::size_t index = 0;
    while (index < displays.size() && !displays[index].contains(p)) {
        ++index;
    }
    if (index == displays.size()) {
        return WiggleOutcome::Skipped;
    }
    auto allowed = preferences.screen.displayNumber();
    if (!preferences.screen.isCursorScreen() && allowed != static_cast<std::int64_t>(index + 1)) {
        return WiggleOutcome::Skipped;
    }

    DisplayRect bounds = displays[index].insetBy(kEdgeMargin, kEdgeMargin);
    if (preferences.customRegion) {
        DisplayRect region{preferences.regionX, preferences.regionY, std::max(preferences.regionWidth, 1.0),
                           std::max(preferences.regionHeight, 1.0)};
        bounds = bounds.intersection(region);
    }
    if (!bounds.contains(p)) {
        return WiggleOutcome::Skipped;
    }

    // Go on from the exact position of the last step while the pointer is still where that step put it;
    // when the user has moved it, from where they left it.
    DisplayPoint from = exactPosition && lastInjectionPoint == p ? *exactPosition : p;
    double length = static_cast<double>(distance);
    DisplayPoint destination = movementDestination(from, bounds, positive, length, preferences.pattern, movementPhase);
    movementPhase = (movementPhase + 1) % 16;
    if (destination == from) {
        return WiggleOutcome::Stayed;
    }
    std::optional<PointerMove> move = platform_.pointerEvents.makeMouseMoved(destination);
    // A side of a small circle is shorter than a pixel and may land on the pixel the pointer is on: the step
    // then goes on along the following sides (never more than once round) until the pointer would move.
    for (int sides = 1; move && move->to == p && preferences.pattern == Pattern::Circle && sides < 16; ++sides) {
        DisplayPoint next =
            movementDestination(destination, bounds, positive, length, preferences.pattern, movementPhase);
        if (next == destination) {
            break;
        }
        movementPhase = (movementPhase + 1) % 16;
        destination = next;
        move = platform_.pointerEvents.makeMouseMoved(destination);
    }
    if (!move || move->to == p) {
        return WiggleOutcome::Stayed;
    }
    // Noted before posting, so that the echo of this very event is recognised.
    lastInjection = platform_.clock.now();
    lastInjectionPoint = move->to;
    platform_.pointerEvents.post(*move);
    exactPosition = destination;
    positive = !positive;
    return WiggleOutcome::Moved;
}

WiggleOutcome PointerMover::wiggleBy(const Preferences& preferences, std::int64_t distance) {
    // The step is taken from the origin of a plane without edges: the straight patterns go out and come back on
    // alternate steps, and the circle's sixteen sides close, so the pointer never wanders off.
    constexpr double kNoEdge = 1e9;
    const DisplayRect everywhere{-kNoEdge, -kNoEdge, 2 * kNoEdge, 2 * kNoEdge};
    DisplayPoint offset = movementDestination(DisplayPoint{0, 0}, everywhere, positive, static_cast<double>(distance),
                                              preferences.pattern, movementPhase);
    movementPhase = (movementPhase + 1) % 16;
    std::optional<PointerMove> move = platform_.pointerEvents.makeMouseMovedBy(offset);
    if (!move || offset == DisplayPoint{0, 0}) {
        return WiggleOutcome::Stayed;
    }
    lastInjection = platform_.clock.now();
    lastInjectionPoint.reset();
    exactPosition.reset();
    platform_.pointerEvents.post(*move);
    positive = !positive;
    return WiggleOutcome::Moved;
}

} // namespace dorvo
