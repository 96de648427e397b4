// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/AppDelegate.h"
#include "settings/RosterCalendar.h"
#include "settings/Text.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace dorvo {

namespace {

// Asks only whether some rule is enabled, whatever its action, because environment() collects
// running apps for each kind of rule. An empty list, or one with only disabled rules, gives false.
bool anyRuleEnabled(const Preferences& preferences) {
    return std::any_of(preferences.rules.begin(), preferences.rules.end(),
                       [](const AppRule& rule) { return rule.enabled; });
}

// Narrower than anyRuleEnabled: true here implies true there, so environment() can nest this check
// inside the running-apps branch without missing a case.
bool anyFrontmostRule(const Preferences& preferences) {
    return std::any_of(preferences.rules.begin(), preferences.rules.end(), [](const AppRule& rule) {
        return rule.enabled && rule.action == RuleAction::PauseWhenFrontmost;
    });
}

} // namespace

std::string rosterToken(const std::string& rosterID, double startSeconds) {
    char buffer[64];
    // Fixed format without a precision writes the shortest digits that read back exactly, never an
    // exponent. to_chars adds no terminator, so the string must end at result.ptr. 1765965600
    // gains ".0" below, while 1765965600.5 already has its point and stays as it is.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, startSeconds, std::chars_format::fixed);
    std::string start(buffer, result.ptr);
    if (start.find('.') == std::string::npos) {
        start += ".0";
    }
    return "roster:" + rosterID + ":" + start;
}

// Keeps one calendar and rebuilds it when the clock reports another zone name, so a zone change
// takes effect at the next call. The reference points into that cache, which a later call may
// overwrite: use it at once, don't store it.
const Calendar& AppDelegate::calendar() const {
    std::string zone = platform_.clock.timeZoneName();
    if (!calendar_ || calendarZone_ != zone) {
        try {
            calendar_ = Calendar::named(zone);
        } catch (const std::runtime_error&) {
            calendar_ = Calendar::current();
        }
        // Noted after the fallback too, so a name that can't be resolved isn't tried again on each
        // call, only once the name changes.
        calendarZone_ = zone;
    }
    return *calendar_;
}

EngineEnvironment AppDelegate::environment() const {
    EngineEnvironment env;
    // While locked, the app, display and volume fields keep their empty defaults, so triggerTokens
    // can yield nothing but roster tokens.
    if (!locked_) {
        // Apps: only the identifiers some setting names, and the one in front only when a rule gives way to it.
        if (anyRuleEnabled(preferences_) || !preferences_.endWithApp.empty()) {
            for (const auto& app : platform_.workspace.runningApplications()) {
                if (!app.bundleID) {
                    continue;
                }
                const std::string& id = *app.bundleID;
                // The action isn't looked at here; triggerTokens filters by it later. Two running
                // copies of one app collapse into a single set entry.
                bool named = id == preferences_.endWithApp ||
                             std::any_of(preferences_.rules.begin(), preferences_.rules.end(),
                                         [&](const AppRule& rule) { return rule.enabled && rule.bundleID == id; });
                if (named) {
                    env.runningApps.insert(id);
                }
            }
            if (anyFrontmostRule(preferences_)) {
                if (auto front = platform_.workspace.frontmostApplication()) {
                    env.frontmost = front->bundleID;
                }
            }
        }
        if (preferences_.displayTrigger) {
            for (const auto& screen : platform_.screens.screens()) {
                if (screen.id && !screen.builtIn) {
                    env.externalDisplay = true;
                    break;
                }
            }
        }
        if (!preferences_.volumeTrigger.empty()) {
            // When the volume list can't be had, the result stays empty, just as if nothing were
            // mounted.
            if (auto volumes = platform_.volumes.mountedVolumes()) {
                for (const auto& volume : *volumes) {
                    if (volume.name) {
                        env.volumes.push_back(*volume.name);
                    }
                }
            }
        }
    }
    env.power = PowerSnapshot::current(platform_.powerSources);
    env.lowPower = platform_.powerSources.lowPowerModeEnabled();
    return env;
}

// Takes a fresh reading of the system. A caller that already holds an environment should pass it
// to the other overload, so that its decisions rest on one reading.
TriggerTokens AppDelegate::triggerTokens(Date at) const {
    return triggerTokens(at, environment());
}

// Every token put into `ready` also goes into `all`, so `ready` is always a subset.
TriggerTokens AppDelegate::triggerTokens(Date at, const EngineEnvironment& env) const {
    TriggerTokens tokens;
    for (const auto& rule : preferences_.rules) {
        if (rule.enabled && rule.action == RuleAction::ActivateWhileOpen && env.runningApps.contains(rule.bundleID)) {
            auto token = "app:" + rule.id.string();
            tokens.all.insert(token);
            tokens.ready.insert(token);
        }
    }
    // Rosters count whether or not the session is armed, so a stop while locked suppresses the occurrence.
    const Calendar& cal = calendar();
    for (const auto& roster : preferences_.rosters) {
        auto interval = occurrence(roster, at, cal);
        if (!interval) {
            continue;
        }
        // The start is part of the token, so the next occurrence of the same roster gets a
        // different one and isn't covered by a stop of this one.
        auto token = rosterToken(roster.id.string(), secondsSince1970(interval->start));
        tokens.all.insert(token);
        if (!isLunch(roster, at, cal)) {
            tokens.ready.insert(token);
        }
    }
    if (preferences_.displayTrigger && env.externalDisplay) {
        tokens.all.insert("display");
        tokens.ready.insert("display");
    }
    const std::string& volume = preferences_.volumeTrigger;
    // The token is the plain word "volume", so several mounted volumes with a matching name still
    // count as one trigger.
    if (!volume.empty() && std::any_of(env.volumes.begin(), env.volumes.end(),
                                       [&](const std::string& name) { return Text::canonicallyEqual(name, volume); })) {
        tokens.all.insert("volume");
        tokens.ready.insert("volume");
    }
    return tokens;
}

} // namespace dorvo
