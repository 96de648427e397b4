// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings/Choices.h"
#include "settings/Uuid.h"

#include <string>

namespace dorvo {

// One app rule: start a shift while an app runs, or hold shifts back while it is frontmost.
struct AppRule {
    Uuid id = Uuid::random();
    std::string name;
    std::string bundleID;
    Choice<RuleAction> action = RuleAction::ActivateWhileOpen;
    bool enabled = true;

    AppRule() = default;
    AppRule(std::string name, std::string bundleID, Choice<RuleAction> action = RuleAction::ActivateWhileOpen,
            bool enabled = true, Uuid id = Uuid::random())
        : id(id), name(std::move(name)), bundleID(std::move(bundleID)), action(std::move(action)), enabled(enabled) {}

    friend bool operator==(const AppRule& a, const AppRule& b);
};

} // namespace dorvo
