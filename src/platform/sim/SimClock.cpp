// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/SimClock.h"

namespace dorvo {

SimClock::SimClock(Date start, std::string timeZone) : anchor_(start), timeZone_(std::move(timeZone)) {}

Date SimClock::now() const {
    return addSeconds(anchor_, uptime_ - anchorUptime_);
}

void SimClock::advance(double seconds) {
    uptime_ += seconds;
}

void SimClock::setNow(Date now) {
    anchor_ = now;
    // Without moving this too, now() would add uptime spent before the call: at uptime 1060, the
    // new time would read 60 s ahead.
    anchorUptime_ = uptime_;
}

} // namespace dorvo
