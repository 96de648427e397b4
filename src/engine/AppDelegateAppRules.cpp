// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/AppDelegate.h"
#include "settings/SettingsSafety.h"
#include "settings/Text.h"

#include <algorithm>
#include <filesystem>

namespace dorvo {

namespace {

constexpr const char* kChatGPTIdentifier = "com.openai.chat";
constexpr const char* kRuleRefusedMessage = "App identifier is invalid or the 32-rule limit was reached.";

// The item's file name without its extension ("/Applications/Safari.app" gives "Safari").
std::string nameWithoutExtension(std::string_view path) {
    std::string text(path);
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return std::filesystem::path(text).stem().string();
}

bool hasRuleFor(const Preferences& preferences, const std::string& bundleID) {
    return std::any_of(preferences.rules.begin(), preferences.rules.end(),
                       [&](const AppRule& rule) { return rule.bundleID == bundleID; });
}

bool canAddRule(const Preferences& preferences, const std::string& bundleID) {
    return preferences.rules.size() < SettingsSafety::kMaximumRules && SettingsSafety::bundleID(bundleID, false);
}

// The app the user picks in an open panel starting in the applications folder: its path, its
// identifier and its display name when it has one. Absent when the panel is cancelled or the item
// names no identifier.
struct ChosenApp {
    std::string path;
    std::string bundleID;
    std::optional<std::string> displayName;
};

std::optional<ChosenApp> chooseApp(Platform& platform, std::string title) {
    OpenPanelRequest request;
    request.title = std::move(title);
    request.directory = platform.texts.applicationsFolder;
    request.applicationsOnly = true;
    request.canChooseDirectories = false;
    auto path = platform.userInterface.runOpenPanel(request);
    if (!path) {
        return std::nullopt;
    }
    auto bundle = platform.workspace.bundleAt(*path);
    if (!bundle || !bundle->bundleID) {
        return std::nullopt;
    }
    return ChosenApp{*path, *bundle->bundleID, bundle->displayName};
}

} // namespace

void AppDelegate::appendRule(std::string name, std::string bundleID) {
    Preferences changed = preferences_;
    changed.rules.emplace_back(std::move(name), std::move(bundleID), RuleAction::ActivateWhileOpen, true);
    setPreferences(std::move(changed));
}

void AppDelegate::chooseRuleApp() {
    auto app = chooseApp(platform_, "Choose an app to clock Dorvo in");
    if (!app) {
        return;
    }
    if (hasRuleFor(preferences_, app->bundleID)) {
        setSettingsMessage("That app already has a rule.");
        return;
    }
    if (!canAddRule(preferences_, app->bundleID)) {
        setSettingsMessage(kRuleRefusedMessage);
        return;
    }
    // A desktop entry's name may carry what the checks refuse (direction and joiner marks are common in
    // translations and emoji names) or run over the limit: it is cleaned first, so the rule never makes the
    // preferences invalid. Nothing left of it: the file's name, else the identifier.
    std::string name = Text::cleanedName(app->displayName.value_or(""), SettingsSafety::kMaximumNameBytes);
    if (name.empty()) {
        name = Text::cleanedName(nameWithoutExtension(app->path), SettingsSafety::kMaximumNameBytes);
    }
    appendRule(name.empty() ? app->bundleID : std::move(name), app->bundleID);
}

void AppDelegate::addChatGPTRule() {
    const PlatformTexts& texts = platform_.texts;
    std::string identifier = kChatGPTIdentifier;
    std::optional<std::string> location = platform_.workspace.applicationPath(identifier);
    // Where the app's identifier is not fixed, only an installed app of its name can be the rule's app.
    if (!location && !texts.chatGPTNames.empty()) {
        location = platform_.workspace.applicationPathNamed(texts.chatGPTNames);
        if (!location) {
            setSettingsMessage(texts.chatGPTMissing);
            return;
        }
    }
    if (auto bundle = platform_.workspace.bundleAt(location.value_or(texts.chatGPTAppPath));
        bundle && bundle->bundleID) {
        identifier = *bundle->bundleID;
    }
    if (hasRuleFor(preferences_, identifier)) {
        setSettingsMessage("ChatGPT already has a rule.");
        return;
    }
    if (!canAddRule(preferences_, identifier)) {
        // Same wording as choosing an app for a rule in the same situation.
        setSettingsMessage(kRuleRefusedMessage);
        return;
    }
    appendRule("ChatGPT", identifier);
    setSettingsMessage(platform_.texts.chatGPTRuleAdded);
}

void AppDelegate::chooseCompletionApp() {
    auto app = chooseApp(platform_, "Finish Dorvo's shift when this app quits");
    if (!app) {
        return;
    }
    Preferences changed = preferences_;
    changed.endWithApp = app->bundleID;
    setPreferences(std::move(changed));
}

std::string AppDelegate::completionAppName() const {
    if (preferences_.endWithApp.empty()) {
        return "No app selected";
    }
    auto location = platform_.workspace.applicationPath(preferences_.endWithApp);
    if (!location) {
        return "Selected app is unavailable";
    }
    return platform_.workspace.applicationName(*location).value_or(nameWithoutExtension(*location));
}

} // namespace dorvo
