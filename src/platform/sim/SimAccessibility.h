#pragma once

#include "platform/Accessibility.h"

namespace dorvo {

// A scripted trust answer: trusted at first. The prompt is counted and, if asked, grants the permission. A
// desktop without any pointer mechanism is one switch (`setPointerMechanism(false)`): nothing is trusted
// there and the prompt grants nothing.
class SimAccessibility : public Accessibility {
public:
    bool isProcessTrusted() const override { return trusted_ && mechanism_; }
    void promptForTrust() override {
        ++prompts_;
        if (grantOnPrompt_) {
            trusted_ = true;
        }
    }
    bool hasPointerMechanism() const override { return mechanism_; }

    void setTrusted(bool trusted) { trusted_ = trusted; }
    void setGrantOnPrompt(bool grant) { grantOnPrompt_ = grant; }
    void setPointerMechanism(bool exists) { mechanism_ = exists; }
    int promptCount() const { return prompts_; }

private:
    bool trusted_ = true;
    bool grantOnPrompt_ = false;
    bool mechanism_ = true;
    int prompts_ = 0;
};

} // namespace dorvo
