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

// One assertion of one kind, held or asked for. While it is held the system does not idle-sleep as its type says;
// destroying it releases the hold, so no path can leak one. An assertion may be handed out pending, before the
// system answered: nothing is held then, and the answer comes later to the `observeAnswer` observers, once; a
// pending assertion destroyed before its answer gives back whatever the answer grants. The hold may be lost (the
// service that holds it restarted or stopped): then nothing is held any more, destroying the object releases
// nothing, and the `observeLost` observers hear of it once. Main thread only.
class PowerAssertion {
public:
    virtual ~PowerAssertion() = default;
    PowerAssertion() = default;
    PowerAssertion(const PowerAssertion&) = delete;
    PowerAssertion& operator=(const PowerAssertion&) = delete;

    virtual AssertionType type() const = 0;
    // Whether the system has yet to answer: nothing is held meanwhile.
    virtual bool pending() const = 0;
    // Calls `handler` once when a pending assertion is answered: with an empty refusal when it is held from then
    // on, else with why it was refused (then nothing is held, and destroying it releases nothing). Never called
    // from inside createAssertion: always later, from the main loop. The handler may destroy the assertion.
    virtual std::unique_ptr<Subscription> observeAnswer(std::function<void(const std::string& refusal)> handler) = 0;
    // Calls `handler` when the hold ends without being released here. Never called from inside createAssertion or
    // from the assertion's destruction: always later, from the main loop. The handler may destroy the assertion.
    virtual std::unique_ptr<Subscription> observeLost(std::function<void()> handler) = 0;
};

// What asking for an assertion gave: the assertion (held, or pending until the system answers), or none and why.
struct AssertionOutcome {
    std::unique_ptr<PowerAssertion> assertion; // null when the system refused
    std::string refusal;                       // why it was refused, in the platform's words; empty otherwise

    // Held or pending.
    explicit operator bool() const { return assertion != nullptr; }
    bool pending() const { return assertion && assertion->pending(); }
};

// The desktop's idle-sleep inhibitor. Main thread only.
class PowerManagement {
public:
    virtual ~PowerManagement() = default;
    // Takes an assertion of `type` (level on) under the human-readable `name`, without waiting on another process:
    // what needs an answer from elsewhere is handed out pending. When refused, nothing at all is held for this call.
    virtual AssertionOutcome createAssertion(AssertionType type, std::string_view name) = 0;
};

} // namespace dorvo
