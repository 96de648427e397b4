#include "platform/sim/SimClock.h"

namespace dorvo {

SimClock::SimClock(Date start, std::string timeZone) : now_(start), timeZone_(std::move(timeZone)) {}

void SimClock::advance(double seconds) {
    now_ = addSeconds(now_, seconds);
    uptime_ += seconds;
}

} // namespace dorvo
