// SPDX-License-Identifier: GPL-3.0-or-later
#include "mascot/FramePacing.h"

#include "mascot/DorvoDrawing.h"
#include "mascot/DorvoProps.h"

#include <cmath>

namespace dorvo::FramePacing {

namespace {

// A pose value that moves less than this over kIdle counts as held (points, degrees or fractions).
constexpr double kHeld = 0.05;

// Whether the effects that move by themselves, whatever the pose does, show in this state.
bool effectsMove(const RigState& state) {
    const bool exhaling =
        state.exhale > 0.001 && state.exhaleAge >= 0 && state.exhaleAge < DorvoDrawing::kExhaleSeconds;
    const bool dusty = state.impactAge >= 0 && state.impactAge < DorvoDrawing::kDustSeconds;
    const bool flame = state.lighter > 0.001 && state.flame > 0.001;
    return exhaling || dusty || flame || state.grind > 0.001;
}

} // namespace

double interval(const RigState& now, const RigState& next, double clock) {
    if (effectsMove(now) || effectsMove(next) || DorvoDrawing::blinksWithin(clock, kIdle)) {
        return kFast;
    }
    const RigState::Values a = now.values();
    const RigState::Values b = next.values();
    for (std::size_t k = 0; k < RigState::kCount; ++k) {
        // The ages only count while their effect shows, which is checked above.
        if (RigState::kFields[k] == &RigState::exhaleAge || RigState::kFields[k] == &RigState::impactAge) {
            continue;
        }
        if (!(std::abs(a[k] - b[k]) <= kHeld)) {
            return kFast;
        }
    }
    return kIdle;
}

double interval(const DorvoAnimator& animator, Date date) {
    return interval(animator.sample(date), animator.sample(addSeconds(date, kIdle)), secondsSince1970(date));
}

} // namespace dorvo::FramePacing
