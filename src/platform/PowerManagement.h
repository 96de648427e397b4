#pragma once

#include "platform/Subscription.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace dorvo {

// What a power-management assertion prevents.
enum class AssertionType {
    PreventUserIdleSystemSleep,  // the machine does not idle-sleep
    PreventUserIdleDisplaySleep, // neither the display nor the machine idle-sleeps
};

// The desktop's idle-sleep inhibitor. Main thread only. An assertion lasts until released (or the process ends),
// unless the service that holds it goes away: then it is lost, and the observers of `observeLost` hear of it.
class PowerManagement {
public:
    virtual ~PowerManagement() = default;
    // Takes an assertion of `type` (level on) under the human-readable `name`; its identifier, or absent when
    // the system refused.
    virtual std::optional<std::uint32_t> createAssertion(AssertionType type, std::string_view name) = 0;
    // Releases an assertion taken here; an unknown identifier is ignored. Failures are not reported.
    virtual void releaseAssertion(std::uint32_t id) = 0;
    // Calls `handler` with the identifier of an assertion that ended without being released here (the service
    // holding it restarted or stopped). By then the identifier is no longer held, and releasing it does nothing.
    // Never called from inside createAssertion or releaseAssertion: always later, from the main loop.
    virtual std::unique_ptr<Subscription> observeLost(std::function<void(std::uint32_t id)> handler) = 0;
};

} // namespace dorvo
