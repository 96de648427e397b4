// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/qt/AssertionAnswer.h"

#include "support/qt/PrivateBus.h"

#include <optional>
#include <string>

namespace dorvo::testing {

// Turns a pending assertion outcome into a settled one by observing its answer while the event
// loop runs. `refusal` has three states: no value means no answer yet, an empty string means held,
// and other text is the reason for refusal.
AssertionOutcome answered(AssertionOutcome outcome, std::chrono::milliseconds timeout) {
    if (!outcome.pending()) {
        return outcome;
    }
    std::optional<std::string> refusal;
    auto observation = outcome.assertion->observeAnswer([&](const std::string& why) { refusal = why; });
    if (!waitUntil([&] { return refusal.has_value(); }, timeout)) {
        return outcome;
    }
    if (!refusal->empty()) {
        return {nullptr, *refusal};
    }
    return outcome;
}

} // namespace dorvo::testing
