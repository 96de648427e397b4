// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/MotionPreference.h"

namespace dorvo {

// A reduce-motion setting that tests switch on and off. Off at first.
class SimMotionPreference : public MotionPreference {
public:
    SimMotionPreference() = default;
    explicit SimMotionPreference(bool reduceMotion) : reduceMotion_(reduceMotion) {}

    bool reduceMotion() const override;
    void setReduceMotion(bool reduceMotion) { reduceMotion_ = reduceMotion; }

private:
    bool reduceMotion_ = false;
};

} // namespace dorvo
