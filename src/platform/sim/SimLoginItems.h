// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/LoginItems.h"

namespace dorvo {

// A scripted login-item service: available, not registered at first. What a registration leads to is set by
// the test: enabled (the default), awaiting approval, or a failure with a description.
class SimLoginItems : public LoginItems {
public:
    enum class RegisterOutcome { Enable, AwaitApproval, Fail };

    bool available() const override { return available_; }
    LoginItemStatus status() const override { return status_; }
    std::optional<LoginItemError> registerMainApp() override {
        ++registerCalls_;
        switch (outcome_) {
        case RegisterOutcome::Fail:
            return LoginItemError{failure_};
        case RegisterOutcome::AwaitApproval:
            status_ = LoginItemStatus::RequiresApproval;
            return std::nullopt;
        case RegisterOutcome::Enable:
            break;
        }
        status_ = LoginItemStatus::Enabled;
        return std::nullopt;
    }
    std::optional<LoginItemError> unregisterMainApp() override {
        ++unregisterCalls_;
        if (outcome_ == RegisterOutcome::Fail) {
            return LoginItemError{failure_};
        }
        status_ = LoginItemStatus::NotRegistered;
        return std::nullopt;
    }
    void openLoginItemsSettings() override { ++settingsOpened_; }
    bool hasSystemSettings() const override { return systemSettings_; }

    void setAvailable(bool available) { available_ = available; }
    // A system without a login-items page of its own (as on Linux).
    void setHasSystemSettings(bool has) { systemSettings_ = has; }
    // The user changed the login item in the system's settings.
    void setStatus(LoginItemStatus status) { status_ = status; }
    void setRegisterOutcome(RegisterOutcome outcome, std::string failure = "The operation couldn't be completed.") {
        outcome_ = outcome;
        failure_ = std::move(failure);
    }
    int registerCalls() const { return registerCalls_; }
    int unregisterCalls() const { return unregisterCalls_; }
    int settingsOpened() const { return settingsOpened_; }

private:
    bool available_ = true;
    bool systemSettings_ = true;
    LoginItemStatus status_ = LoginItemStatus::NotRegistered;
    RegisterOutcome outcome_ = RegisterOutcome::Enable;
    std::string failure_;
    int registerCalls_ = 0;
    int unregisterCalls_ = 0;
    int settingsOpened_ = 0;
};

} // namespace dorvo
