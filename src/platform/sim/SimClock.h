// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Clock.h"

namespace dorvo {

// Virtual wall time and uptime. Both move only when a test (or SimRunLoop::advance) moves them.
class SimClock : public Clock {
public:
    // Starts at `start` with an uptime of 1000 s in the given time zone.
    explicit SimClock(Date start = dateFromSecondsSince1970(1765965600.0), std::string timeZone = "America/New_York");

    // Wall time is derived from the uptime elapsed since the last setNow, so many small steps add up
    // to exactly the same instant as one large step.
    Date now() const override;
    double uptime() const override { return uptime_; }
    std::string timeZoneName() const override { return timeZone_; }

    // Moves wall time and uptime forward together.
    void advance(double seconds);
    // Sets wall time alone (the user changed the clock); uptime does not move.
    void setNow(Date now);
    void setTimeZoneName(std::string name) { timeZone_ = std::move(name); }

private:
    Date anchor_; // wall time at anchorUptime_
    double anchorUptime_ = 1000.0;
    double uptime_ = 1000.0;
    std::string timeZone_;
};

} // namespace dorvo
