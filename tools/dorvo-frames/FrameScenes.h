// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mascot/RigState.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvo::frames {

// What a frame shows at time t (seconds from the scene's start): a loop, a transition plan or a still pose.
struct Scene {
    std::string name;
    std::string description;
    double length = 0; // seconds; 0 for a still pose
};

// Every scene the tool knows, in the order the help lists them.
const std::vector<Scene>& scenes();

// The state of `scene` at time `t`, sampled as the animator would: loops from their start, plans with their own
// overrides (the thrown cigarette). None for an unknown scene.
std::optional<RigState> sceneState(std::string_view scene, double t);

} // namespace dorvo::frames
