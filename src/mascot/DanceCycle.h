// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mascot/RigState.h"

namespace dorvo::DanceCycle {

// The working dance at `t` seconds since it began: arms up behind the head, one step every 1.8 s, fading in
// over the first 0.8 s so that time 0 is a still pose. Negative or NaN times count as 0.
RigState sample(double t);

} // namespace dorvo::DanceCycle
