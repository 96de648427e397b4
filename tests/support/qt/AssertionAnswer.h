// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/PowerManagement.h"

#include <chrono>

namespace dorvo::testing {

// The outcome of a createAssertion once the system answered: a pending assertion is waited for on the event loop
// (at most `timeout`); held, it comes back as it is, refused, as the refusal with no assertion. A held or refused
// outcome comes back unchanged. Still pending after `timeout`: it comes back pending.
AssertionOutcome answered(AssertionOutcome outcome, std::chrono::milliseconds timeout = std::chrono::seconds(10));

} // namespace dorvo::testing
