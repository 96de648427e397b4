// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/AwakeAssertions.h"

#include <utility>

namespace dorvo {

AwakeAssertions::AwakeAssertions(PowerManagement& power) : power_(power) {}

AwakeAssertions::~AwakeAssertions() {
    release();
}

std::optional<AssertionType> AwakeAssertions::configuration() const {
    if (!held()) {
        return std::nullopt;
    }
    return held_->type();
}

bool AwakeAssertions::set(bool active, const Choice<Mode>& mode, bool display) {
    std::optional<AssertionType> wanted;
    if (active && mode != Mode::Wiggle) {
        wanted = display ? AssertionType::PreventUserIdleDisplaySleep : AssertionType::PreventUserIdleSystemSleep;
    }
    // A pending assertion's refusal is reported once, to the first call that still wants it; the next one asks
    // again.
    std::optional<AssertionType> refused = std::exchange(refused_, std::nullopt);
    if (refused && refused == wanted) {
        return false;
    }
    // Held or asked for: an identical assertion is never asked for twice.
    std::optional<AssertionType> current;
    if (held_) {
        current = held_->type();
    }
    if (wanted == current) {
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
    if (held_->pending()) {
        answerObservation_ = held_->observeAnswer([this](const std::string& refusal) { answered(refusal); });
    }
    return true;
}

void AwakeAssertions::answered(const std::string& refusal) {
    answerObservation_.reset();
    if (!refusal.empty()) {
        // Nothing is held; destroying the refused assertion releases nothing.
        refused_ = held_->type();
        lostObservation_.reset();
        held_.reset();
    }
    if (onAnswer_) {
        onAnswer_();
    }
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
    // A pending assertion goes too: whatever its answer grants later is given back.
    answerObservation_.reset();
    lostObservation_.reset();
    held_.reset();
    refused_.reset();
}

} // namespace dorvo
