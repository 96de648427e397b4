// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/SimMotionPreference.h"

namespace dorvo {

bool SimMotionPreference::reduceMotion() const {
    return reduceMotion_;
}

} // namespace dorvo
