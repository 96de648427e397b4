#pragma once

#include "platform/Accessibility.h"

namespace dorvo {

// A scripted trust answer: trusted at first. The prompt is counted and, if asked, grants the permission.
class SimAccessibility : public Accessibility {
public:
    bool isProcessTrusted() const override { return trusted_; }
    void promptForTrust() override {
        ++prompts_;
        if (grantOnPrompt_) {
            trusted_ = true;
        }
    }

    void setTrusted(bool trusted) { trusted_ = trusted; }
    void setGrantOnPrompt(bool grant) { grantOnPrompt_ = grant; }
    int promptCount() const { return prompts_; }

private:
    bool trusted_ = true;
    bool grantOnPrompt_ = false;
    int prompts_ = 0;
};

} // namespace dorvo
