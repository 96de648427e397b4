// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Accessibility.h"

namespace dorvo {

// A scripted trust answer: trusted at first. The prompt is counted and, if asked, grants the permission. A
// desktop without any pointer mechanism is one switch (`setPointerMechanism(false)`): nothing is trusted
// there and the prompt grants nothing. A pointer held back until checked again (`setHeldBackUntilChecked(true)`,
// with no mechanism) comes back with the prompt. A change made through the setters (the system's side: the user answers
// elsewhere) tells the observers at once; a grant through the prompt does not (its caller reads again). Hand
// starts are counted.
class SimAccessibility : public Accessibility {
public:
    bool isProcessTrusted() const override { return trusted_ && mechanism_; }
    void promptForTrust() override {
        ++prompts_;
        if (heldBackUntilChecked_ && !mechanism_) {
            heldBackUntilChecked_ = false;
            mechanism_ = true;
        }
        if (grantOnPrompt_) {
            trusted_ = true;
        }
    }
    bool hasPointerMechanism() const override { return mechanism_; }
    bool heldBackUntilChecked() const override { return heldBackUntilChecked_ && !mechanism_; }
    std::unique_ptr<Subscription> observeChanges(std::function<void()> handler) override {
        return changes_.subscribe(std::move(handler));
    }
    void shiftStartedByHand() override { ++handStarts_; }

    void setTrusted(bool trusted) { change(trusted_, trusted); }
    void setGrantOnPrompt(bool grant) { grantOnPrompt_ = grant; }
    void setPointerMechanism(bool exists) { change(mechanism_, exists); }
    void setHeldBackUntilChecked(bool heldBack) { change(heldBackUntilChecked_, heldBack); }
    int promptCount() const { return prompts_; }
    int handStartCount() const { return handStarts_; }
    std::size_t observerCount() const { return changes_.count(); }

private:
    void change(bool& answer, bool value) {
        if (answer != value) {
            answer = value;
            changes_.notify();
        }
    }

    bool trusted_ = true;
    bool grantOnPrompt_ = false;
    bool mechanism_ = true;
    bool heldBackUntilChecked_ = false;
    int prompts_ = 0;
    int handStarts_ = 0;
    Observers<> changes_;
};

} // namespace dorvo
