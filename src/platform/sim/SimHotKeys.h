// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/HotKeys.h"
#include "platform/Subscription.h"

#include <set>
#include <utility>
#include <vector>

namespace dorvo {

// A scripted hot-key service. Combinations can be marked as taken by another application (registration is
// refused) and can be pressed; a press reaches the installed handlers only when this application has that
// combination registered.
class SimHotKeys : public HotKeys {
public:
    struct Registration {
        std::uint32_t keyCode;
        std::uint32_t modifiers;
        std::uint32_t signature;
        std::uint32_t id;
    };

    std::unique_ptr<Subscription> installHandler(std::function<void()> pressed) override {
        return handlers_.subscribe(std::move(pressed));
    }
    std::unique_ptr<Subscription> registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                 std::uint32_t signature, std::uint32_t id) override;
    std::unique_ptr<Subscription> requestHotKey(std::uint32_t keyCode, std::uint32_t modifiers, std::uint32_t signature,
                                                std::uint32_t id, std::function<void(bool)> verdict) override;

    bool available() const override { return available_; }
    // A session that offers no global hot key at all: every registration is refused.
    void setAvailable(bool available) { available_ = available; }
    bool needsAgreement() const override { return needsAgreement_; }
    void agree() override { needsAgreement_ = false; }
    // A session whose hot key waits for the user's yes: registrations are refused until agree().
    void setNeedsAgreement(bool needed) { needsAgreement_ = needed; }
    // The service's answers come in after start (the desktop was still being asked): waiting requests are
    // dropped without a verdict when they no longer allow a key, and the observers are told.
    void settleAnswers(bool available, bool needsAgreement) {
        available_ = available;
        needsAgreement_ = needsAgreement;
        if (!available || needsAgreement) {
            state_->waiting.clear();
        }
        changes_.notify();
    }
    std::unique_ptr<Subscription> observeChanges(std::function<void()> handler) override {
        return changes_.subscribe(std::move(handler));
    }
    // A service that answers later (as the desktops' shortcut services over IPC do): requests wait until
    // answerRequests().
    void setAnswersLater(bool later) { answersLater_ = later; }
    // Answers every waiting request, as the service would now: registered unless unavailable, taken or held.
    void answerRequests();
    int waitingRequests() const { return static_cast<int>(state_->waiting.size()); }
    // Another application holds (or releases) the combination.
    void setTaken(std::uint32_t keyCode, std::uint32_t modifiers, bool taken);
    // The user presses the combination; true when it reached this application's handlers.
    bool press(std::uint32_t keyCode, std::uint32_t modifiers);

    // The combinations registered now, in registration order.
    std::vector<Registration> registrations() const;
    bool isRegistered(std::uint32_t keyCode, std::uint32_t modifiers) const;
    int handlerCount() const { return static_cast<int>(handlers_.count()); }
    int registerCalls() const { return registerCalls_; }

private:
    struct Waiting {
        std::uint64_t token;
        Registration registration;
        std::function<void(bool)> verdict;
    };
    struct State {
        std::vector<std::pair<std::uint64_t, Registration>> registered;
        std::vector<Waiting> waiting;
        std::uint64_t next = 0;
    };
    std::unique_ptr<Subscription> holding(std::uint64_t token);
    bool refuses(std::uint32_t keyCode, std::uint32_t modifiers) const;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::set<std::pair<std::uint32_t, std::uint32_t>> taken_;
    Observers<> handlers_;
    Observers<> changes_;
    int registerCalls_ = 0;
    bool available_ = true;
    bool needsAgreement_ = false;
    bool answersLater_ = false;
};

} // namespace dorvo
