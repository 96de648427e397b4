// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Subscription.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace dorvo {

// What a power-management assertion prevents.
enum class AssertionType {
    PreventUserIdleSystemSleep,  // the machine does not idle-sleep
    PreventUserIdleDisplaySleep, // neither the display nor the machine idle-sleeps
};

// One held assertion of one kind. While it lives the system does not idle-sleep as its type says; destroying it
// releases the hold, so no path can leak one. The hold may be lost (the service that holds it restarted or
// stopped): then nothing is held any more, destroying the object releases nothing, and the `observeLost`
// observers hear of it once. Main thread only.
class PowerAssertion {
public:
    virtual ~PowerAssertion() = default;
    PowerAssertion() = default;
    PowerAssertion(const PowerAssertion&) = delete;
    PowerAssertion& operator=(const PowerAssertion&) = delete;

    virtual AssertionType type() const = 0;
    // Calls `handler` when the hold ends without being released here. Never called from inside createAssertion or
    // from the assertion's destruction: always later, from the main loop. The handler may destroy the assertion.
    virtual std::unique_ptr<Subscription> observeLost(std::function<void()> handler) = 0;
};

// What asking for an assertion gave: the held assertion, or none and why.
struct AssertionOutcome {
    std::unique_ptr<PowerAssertion> assertion; // null when the system refused
    std::string refusal;                       // why it was refused, in the platform's words; empty when held

    explicit operator bool() const { return assertion != nullptr; }
};

// The desktop's idle-sleep inhibitor. Main thread only.
class PowerManagement {
public:
    virtual ~PowerManagement() = default;
    // Takes an assertion of `type` (level on) under the human-readable `name`. When refused, nothing at all is
    // held for this call.
    virtual AssertionOutcome createAssertion(AssertionType type, std::string_view name) = 0;
};

} // namespace dorvo
