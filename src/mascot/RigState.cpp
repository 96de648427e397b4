// SPDX-License-Identifier: GPL-3.0-or-later
#include "mascot/RigState.h"

#include <stdexcept>

namespace dorvo {

// Goes through the member pointers in kFields, so values[i] lands in the field that values() reads
// at index i and the two round-trip; surplus entries are ignored.
RigState RigState::from(std::span<const double> values) {
    if (values.size() < kCount) {
        throw std::invalid_argument("RigState needs 35 values");
    }
    RigState state;
    for (std::size_t i = 0; i < kCount; ++i) {
        state.*kFields[i] = values[i];
    }
    return state;
}

RigState RigState::smokingPose() {
    // Fields not set here keep their defaults, so the left hand stays at (63, 104).
    RigState s;
    s.rightX = 129;
    s.rightY = 92;
    s.rightElbowX = 117;
    s.rightElbowY = 88;
    s.cigaretteX = 134;
    s.cigaretteY = 88;
    s.cigaretteAngle = -15;
    s.cigaretteAlpha = 1;
    s.smoke = 0.85;
    s.lit = 1;
    s.lean = -0.8;
    s.weight = -0.6;
    s.headTilt = 0.8;
    s.smile = 0;
    s.rightWristAngle = -8;
    return s;
}

} // namespace dorvo
