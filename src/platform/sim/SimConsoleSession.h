// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ConsoleSession.h"

namespace dorvo {

// A scripted login session: on the console and logged in at first.
class SimConsoleSession : public ConsoleSession {
public:
    std::optional<ConsoleSessionInfo> currentSession() const override { return info_; }
    bool stateUnknown() const override { return unknown_; }
    std::unique_ptr<Subscription> observeChanges(std::function<void()> handler) override {
        return changes_.subscribe(std::move(handler));
    }

    // Interactive or switched away (on the console or not, login done either way); known from then on.
    void setInteractive(bool interactive) { setSession(ConsoleSessionInfo{interactive, true}); }
    // Any answer, including none at all or missing values; known from then on.
    void setSession(std::optional<ConsoleSessionInfo> info) {
        info_ = info;
        unknown_ = false;
        changes_.notify();
    }
    // The system has not answered yet (as at a launch before the session service answers): no session, unknown.
    void setUnanswered() {
        info_.reset();
        unknown_ = true;
        changes_.notify();
    }

private:
    std::optional<ConsoleSessionInfo> info_ = ConsoleSessionInfo{true, true};
    bool unknown_ = false;
    Observers<> changes_;
};

} // namespace dorvo
