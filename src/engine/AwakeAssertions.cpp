#include "engine/AwakeAssertions.h"

namespace dorvo {

bool AwakeAssertions::set(bool active, const std::string& mode, bool display) {
    std::string wanted;
    if (active && mode != "Wiggle") {
        wanted = display ? "display" : "system";
    }
    if (wanted == configuration_) {
        return true;
    }
    release();
    if (wanted.empty()) {
        return true;
    }
    AssertionType type =
        wanted == "display" ? AssertionType::PreventUserIdleDisplaySleep : AssertionType::PreventUserIdleSystemSleep;
    std::optional<std::uint32_t> id = power_.createAssertion(type, kAssertionName);
    if (!id) {
        return false;
    }
    ids_.push_back(*id);
    configuration_ = wanted;
    return true;
}

void AwakeAssertions::release() {
    for (std::uint32_t id : ids_) {
        power_.releaseAssertion(id);
    }
    ids_.clear();
    configuration_.clear();
}

} // namespace dorvo
