// SPDX-License-Identifier: GPL-3.0-or-later
#include "FrameScenes.h"

#include "mascot/DanceCycle.h"
#include "mascot/RigPlan.h"
#include "mascot/SmokeCycle.h"

#include <cmath>

namespace dorvo::frames {

// Lists the scenes by name and turns a name and a time into a rig state. Still poses ignore the
// time, the smoking loop wraps it, and transitions pass it to a plan. The list and the name tests
// in sceneState are separate, so a new scene needs an entry in both.
const std::vector<Scene>& scenes() {
    static const std::vector<Scene> all = {
        {"working", "the working pose, still", 0},
        {"smoking", "the smoking pose, still", 0},
        {"dance", "the dance while working (one step every 1.8 s)", 1.8},
        {"smoke", "the smoking loop on break", SmokeCycle::kLength},
        {"flick", "going to work with a cigarette: flick, stomp, grind, celebrate", 3.95},
        {"to-work", "going to work without a cigarette: celebrate", 1.35},
        {"to-break", "going to break: pocket, light, first drag", 2.9},
        {"state", "any pose, given with --values as its 35 numbers in field order", 0},
    };
    return all;
}

std::optional<RigState> sceneState(std::string_view scene, double t) {
    if (scene == "working") {
        return RigState{};
    }
    if (scene == "smoking") {
        return RigState::smokingPose();
    }
    if (scene == "dance") {
        return DanceCycle::sample(t);
    }
    if (scene == "smoke") {
        // As the animator plays it: the exhaled puff starts 3 s into each loop and lives 2.2 s.
        const double g = std::fmod(std::max(t, 0.0), SmokeCycle::kLength);
        RigState state = SmokeCycle::plan().raw(g);
        // At g = 4 the puff's age is 1. Outside the window it is -10, which lies outside the 0 to
        // 2.2 range of a live puff.
        state.exhaleAge = (g >= 3 && g <= 5.2) ? g - 3 : -10;
        return state;
    }
    if (scene == "flick") {
        // Being static, the plan is built on the first call and reused for later samples.
        static const RigPlan plan = RigPlan::shift(true, RigState::smokingPose());
        return plan.sample(t, t);
    }
    if (scene == "to-work") {
        static const RigPlan plan = RigPlan::shift(true, RigState{});
        return plan.sample(t, t);
    }
    if (scene == "to-break") {
        static const RigPlan plan = RigPlan::shift(false, RigState{});
        return plan.sample(t, t);
    }
    // The listed scene "state" ends here too, because its pose comes from --values, which main
    // turns into a state itself.
    return std::nullopt;
}

} // namespace dorvo::frames
