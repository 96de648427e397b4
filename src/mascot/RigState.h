// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mascot/RigMath.h"

#include <array>
#include <cstddef>
#include <span>

namespace dorvo {

// One frame of the mascot: 35 pose values in a fixed order. Positions are points in the 156 × 156 design
// square (origin top-left, y down), angles are degrees, ages are seconds. A fresh state is the working pose.
struct RigState {
    static constexpr std::size_t kCount = 35;

    double rightX = 115; // right hand
    double rightY = 106;
    double leftX = 63; // left hand
    double leftY = 104;
    double leftElbowX = 44;
    double leftElbowY = 91;
    double rightElbowX = 127;
    double rightElbowY = 87;
    double bootLift = 0;     // right boot raised by this much; negative counts as 0
    double bootAngle = 0;    // right boot rotation
    double grind = 0;        // right boot grinding wobble, 0…1
    double footX = 0;        // right boot horizontal offset
    double cigaretteX = 120; // in body space unless free
    double cigaretteY = 102;
    double cigaretteAngle = 0;
    double cigaretteAlpha = 0;
    double cigaretteFree = 0; // 1: flies free of hand and body
    double lighter = 0;       // lighter visibility in the left hand
    double flame = 0;
    double smoke = 0;  // wisp from the cigarette tip
    double lit = 0;    // ember glow
    double lean = 0;   // body tilt
    double dip = 0;    // body drop, down positive; positive also squashes
    double weight = 0; // body shift sideways
    double headTilt = 0;
    double smile = 1;
    double mouthContact = 0; // 1: cigarette held at the mouth
    double pucker = 0;
    double inhale = 0;      // chest rise
    double exhale = 0;      // exhaled cloud
    double exhaleAge = -10; // seconds since the exhaled puff began; −10: none
    double ash = 0;         // ground-out stub and ash
    double impactAge = -10; // seconds since the boot hit the ground; −10: none
    double rightWristAngle = -12;
    double armsBehind = 0; // 1: arms raised and drawn behind the body

    using Values = std::array<double, kCount>;

    // The fields in their fixed order.
    static constexpr std::array<double RigState::*, kCount> kFields = {
        &RigState::rightX,
        &RigState::rightY,
        &RigState::leftX,
        &RigState::leftY,
        &RigState::leftElbowX,
        &RigState::leftElbowY,
        &RigState::rightElbowX,
        &RigState::rightElbowY,
        &RigState::bootLift,
        &RigState::bootAngle,
        &RigState::grind,
        &RigState::footX,
        &RigState::cigaretteX,
        &RigState::cigaretteY,
        &RigState::cigaretteAngle,
        &RigState::cigaretteAlpha,
        &RigState::cigaretteFree,
        &RigState::lighter,
        &RigState::flame,
        &RigState::smoke,
        &RigState::lit,
        &RigState::lean,
        &RigState::dip,
        &RigState::weight,
        &RigState::headTilt,
        &RigState::smile,
        &RigState::mouthContact,
        &RigState::pucker,
        &RigState::inhale,
        &RigState::exhale,
        &RigState::exhaleAge,
        &RigState::ash,
        &RigState::impactAge,
        &RigState::rightWristAngle,
        &RigState::armsBehind,
    };

    // The 35 values in field order.
    Values values() const {
        Values result{};
        for (std::size_t i = 0; i < kCount; ++i) {
            result[i] = this->*kFields[i];
        }
        return result;
    }

    // A state from the first 35 of `values`, in field order. Throws std::invalid_argument for fewer than 35.
    static RigState from(std::span<const double> values);

    // The break pose: cigarette in the raised right hand, lit and smoking.
    static RigState smokingPose();

    friend bool operator==(const RigState&, const RigState&) = default;
};

} // namespace dorvo
