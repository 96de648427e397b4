// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/AwakeAssertions.h"

namespace dorvo {

AwakeAssertions::AwakeAssertions(PowerManagement& power) : power_(power) {}

AwakeAssertions::~AwakeAssertions() {
    release();
}

std::optional<AssertionType> AwakeAssertions::configuration() const {
    if (!held_) {
        return std::nullopt;
    }
    return held_->type();
}

bool AwakeAssertions::set(bool active, const Choice<Mode>& mode, bool display) {
    std::optional<AssertionType> wanted;
    if (active && mode != Mode::Wiggle) {
        wanted = display ? AssertionType::PreventUserIdleDisplaySleep : AssertionType::PreventUserIdleSystemSleep;
    }
    if (wanted == configuration()) {
        return true;
    }
    release();
    if (!wanted) {
        return true;
    }
    // A refusal's reason is the platform's to report; the caller shows its own message.
    AssertionOutcome outcome = power_.createAssertion(*wanted, kAssertionName);
    if (!outcome.assertion) {
        return false;
    }
    held_ = std::move(outcome.assertion);
    lostObservation_ = held_->observeLost([this] { lost(); });
    return true;
}

void AwakeAssertions::lost() {
    // The one assertion held is gone: nothing is held, whatever it was. Destroying it now releases nothing.
    lostObservation_.reset();
    held_.reset();
    if (onLost_) {
        onLost_();
    }
}

void AwakeAssertions::release() {
    lostObservation_.reset();
    held_.reset();
}

} // namespace dorvo
