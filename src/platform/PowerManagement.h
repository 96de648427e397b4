#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace dorvo {

// What a power-management assertion prevents.
enum class AssertionType {
    PreventUserIdleSystemSleep,  // the machine does not idle-sleep
    PreventUserIdleDisplaySleep, // neither the display nor the machine idle-sleeps
};

// The desktop's idle-sleep inhibitor. Main thread only. An assertion lasts until released (or the process ends).
class PowerManagement {
public:
    virtual ~PowerManagement() = default;
    // Takes an assertion of `type` (level on) under the human-readable `name`; its identifier, or absent when
    // the system refused.
    virtual std::optional<std::uint32_t> createAssertion(AssertionType type, std::string_view name) = 0;
    // Releases an assertion taken here; an unknown identifier is ignored. Failures are not reported.
    virtual void releaseAssertion(std::uint32_t id) = 0;
};

} // namespace dorvo
