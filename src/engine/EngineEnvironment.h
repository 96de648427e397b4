// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/PowerSnapshot.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace dorvo {

// The outside world the engine decides on, read fresh on every use. App identifiers, displays and
// volumes are read only while the session is armed and only as far as some setting needs them;
// power is always read.
struct EngineEnvironment {
    std::set<std::string> runningApps;    // running apps that an enabled rule or the completion app names
    std::optional<std::string> frontmost; // only with an enabled "Pause when frontmost" rule
    bool externalDisplay = false;         // only with the display trigger on
    std::vector<std::string> volumes;     // mounted volume names in system order; only with a volume trigger
    PowerSnapshot power;
    bool lowPower = false;
};

// The automatic conditions that hold at one instant: `all` of them, and the `ready` ones that may
// make a session work now (a roster at lunch is in `all` only).
struct TriggerTokens {
    std::set<std::string> all;
    std::set<std::string> ready;
};

// "roster:" + upper-case id + ":" + the occurrence start in seconds since 1970, written in the
// shortest form that reads back to the same double, with ".0" for whole seconds ("1765965600.0").
std::string rosterToken(const std::string& rosterID, double startSeconds);

} // namespace dorvo
