// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ConsoleSession.h"

namespace dorvo {

// A scripted login session: on the console and logged in at first.
class SimConsoleSession : public ConsoleSession {
public:
    std::optional<ConsoleSessionInfo> currentSession() const override { return info_; }

    // Interactive or switched away (on the console or not, login done either way).
    void setInteractive(bool interactive) { info_ = ConsoleSessionInfo{interactive, true}; }
    // Any answer, including none at all or missing values.
    void setSession(std::optional<ConsoleSessionInfo> info) { info_ = info; }

private:
    std::optional<ConsoleSessionInfo> info_ = ConsoleSessionInfo{true, true};
};

} // namespace dorvo
