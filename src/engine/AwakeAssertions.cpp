#include "engine/AwakeAssertions.h"

#include <algorithm>

namespace dorvo {

AwakeAssertions::AwakeAssertions(PowerManagement& power)
    : power_(power), lostObservation_(power.observeLost([this](std::uint32_t id) { lost(id); })) {}

AwakeAssertions::~AwakeAssertions() {
    release();
}

bool AwakeAssertions::set(bool active, const Choice<Mode>& mode, bool display) {
    std::optional<AssertionType> wanted;
    if (active && mode != Mode::Wiggle) {
        wanted = display ? AssertionType::PreventUserIdleDisplaySleep : AssertionType::PreventUserIdleSystemSleep;
    }
    if (wanted == configuration_) {
        return true;
    }
    release();
    if (!wanted) {
        return true;
    }
    std::optional<std::uint32_t> id = power_.createAssertion(*wanted, kAssertionName);
    if (!id) {
        return false;
    }
    ids_.push_back(*id);
    configuration_ = wanted;
    return true;
}

void AwakeAssertions::lost(std::uint32_t id) {
    auto found = std::find(ids_.begin(), ids_.end(), id);
    if (found == ids_.end()) {
        return;
    }
    // The one assertion held is gone: nothing is held, whatever the configuration said.
    ids_.erase(found);
    configuration_.reset();
    if (onLost_) {
        onLost_();
    }
}

void AwakeAssertions::release() {
    for (std::uint32_t id : ids_) {
        power_.releaseAssertion(id);
    }
    ids_.clear();
    configuration_.reset();
}

} // namespace dorvo
