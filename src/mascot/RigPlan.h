// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mascot/RigState.h"

#include <optional>
#include <vector>

namespace dorvo {

// A pose at a time, in seconds from the start of its plan.
struct RigKey {
    double time = 0;
    RigState state;
};

// A timed sequence of poses played with monotone cubic Hermite splines (Fritsch–Carlson slopes, so no value
// overshoots its neighbouring keys). Slopes are computed once when the plan is made; sampling allocates nothing.
class RigPlan {
public:
    // No keys: samples to the default (working) state.
    RigPlan() = default;
    // `keys` in increasing time order, no two at the same time. `activating` marks the plan that flicks the
    // cigarette away and stomps it out.
    RigPlan(std::vector<RigKey> keys, bool activating);

    const std::vector<RigKey>& keys() const { return keys_; }
    bool activating() const { return activating_; }
    const std::vector<RigState::Values>& vectors() const { return vectors_; }
    const std::vector<RigState::Values>& tangents() const { return tangents_; }
    // Time of the last key; 0 without keys.
    double duration() const { return keys_.empty() ? 0 : keys_.back().time; }

    // The interpolated state at plan time `t`, held at the first and last keys outside their range.
    RigState raw(double t) const;
    // `raw` plus, in the activating plan, the thrown cigarette from 0.4 s on. `clock` is the wall-clock time in
    // seconds that drives the body's idle motion; none means `t`.
    RigState sample(double t, std::optional<double> clock = std::nullopt) const;

    // Arms thrown up at start + 0.35, then the dance's first pose at start + 0.85.
    static std::vector<RigKey> celebration(double start);
    // The transition from `from` to work (`running`) or to break.
    static RigPlan shift(bool running, const RigState& from);

private:
    std::vector<RigKey> keys_;
    bool activating_ = false;
    std::vector<RigState::Values> vectors_;
    std::vector<RigState::Values> tangents_;
};

} // namespace dorvo
