// SPDX-License-Identifier: GPL-3.0-or-later
#include "mascot/LegChain.h"

#include <algorithm>

namespace dorvo {

LegChain::LegChain(Point hip, Point ankle, bool right, double lift) : hip(hip), ankle(ankle) {
    const double l = std::max(lift, 0.0);
    const double bend = 4 + 0.34 * l;
    knee.x = (hip.x + ankle.x) / 2 + (right ? bend : -bend);
    knee.y = (hip.y + ankle.y) / 2 + 0.4 - 0.18 * l;
}

} // namespace dorvo
