// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Clock.h"

#include <filesystem>

namespace dorvo {

// The real clock: wall time from the system clock, uptime from CLOCK_MONOTONIC (the time base of the input
// events this program records), and the system's time zone read afresh on every call, so a change of
// zone shows at the next reading. Main thread only.
class PosixClock : public Clock {
public:
    // `localtime` and `timezoneFile` are the system's zone files (tests hand in their own).
    explicit PosixClock(std::filesystem::path localtime = "/etc/localtime",
                        std::filesystem::path timezoneFile = "/etc/timezone");

    Date now() const override;
    double uptime() const override;
    // $TZ when it names a zone ("Europe/Berlin" or ":Europe/Berlin"), else the zone /etc/localtime links
    // to, else /etc/timezone's name, else "UTC".
    std::string timeZoneName() const override;

private:
    std::filesystem::path localtime_;
    std::filesystem::path timezoneFile_;
};

} // namespace dorvo
