// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/AppDelegate.h"

namespace dorvo {

// Login item.

void AppDelegate::rereadLoginState(bool onlyWhenChanged) {
    if (!platform_.loginItems.available()) {
        return;
    }
    bool enabled = platform_.loginItems.status() == LoginItemStatus::Enabled;
    if (!onlyWhenChanged || enabled != launchAtLogin_) {
        setLaunchAtLoginValue(enabled);
    }
}

void AppDelegate::refreshLoginState() {
    rereadLoginState(true);
}

void AppDelegate::setLaunchAtLogin(bool enabled) {
    auto& items = platform_.loginItems;
    if (!items.available()) {
        setLoginStatus(platform_.texts.loginNeedsNewerSystemManual);
        return;
    }
    auto failure = enabled ? items.registerMainApp() : items.unregisterMainApp();
    if (failure) {
        setLoginStatus("Couldn't change login launch: " + failure->localizedDescription);
        return;
    }
    setLaunchAtLoginValue(items.status() == LoginItemStatus::Enabled);
    setLoginStatus(launchAtLogin_ ? "Dorvo will launch at login." : platform_.texts.loginAwaitingApproval);
}

void AppDelegate::openLoginSettings() {
    if (!panelInteraction()) {
        return;
    }
    platform_.userInterface.closePopover();
    openLoginSettingsDestination();
}

bool AppDelegate::loginSettingsAreHere() const {
    return platform_.loginItems.available() && !platform_.loginItems.hasSystemSettings();
}

void AppDelegate::openLoginSettingsDestination() {
    if (loginSettingsAreHere()) {
        // The switch in Dorvo's own settings is the login setting here.
        rereadLoginState(false);
        platform_.userInterface.showSettingsPage(SettingsPage::LaunchAtLogin);
        platform_.userInterface.activateIgnoringOtherApps();
        return;
    }
    if (platform_.loginItems.available()) {
        platform_.loginItems.openLoginItemsSettings();
        return;
    }
    platform_.workspace.openApplication(platform_.texts.legacyPreferencesPath);
    setLoginStatus(platform_.texts.loginManualSteps);
}

void AppDelegate::showStartupSuggestion() {
    rereadLoginState(true);
    if (startupTipDismissed_ || launchAtLogin_) {
        return;
    }
    if (startupSuggestionShown_ || !interactiveSession()) {
        return;
    }
    startupSuggestionShown_ = true;
    auto& ui = platform_.userInterface;
    ui.closePopover();

    AlertRequest alert;
    alert.messageText = "Have Dorvo ready when you log in?";
    alert.informativeText =
        platform_.texts.startupSuggestionText + "\n\n" + platform_.texts.startupSuggestionInstallNote;
    alert.buttons = {"Open login settings", "Not now"};
    alert.suppressionTitle = "Don't show this again";
    ui.activateIgnoringOtherApps();
    auto response = ui.runAlert(alert);
    if (response.suppressed) {
        setStartupTipDismissed(true);
    }
    if (response.button == 1000) {
        openLoginSettingsDestination();
    }
}

// Settings window.

void AppDelegate::openSettings() {
    rereadLoginState(false);
    auto& ui = platform_.userInterface;
    ui.closePopover();
    ui.showSettingsWindow();
    ui.activateIgnoringOtherApps();
}

void AppDelegate::closeSettings() {
    settingsNoticeSeen();
    if (platform_.userInterface.settingsWindowExists()) {
        platform_.userInterface.hideSettingsWindow();
    }
}

// Accessibility prompt.

void AppDelegate::showPermission() {
    auto& ui = platform_.userInterface;
    ui.closePopover();
    const PlatformTexts& texts = platform_.texts;
    // Where the platform words the granted case apart, the prompt tells the user which case this is.
    bool granted = !texts.permissionGrantedText.empty() && platform_.accessibility.isProcessTrusted();
    // Where nothing could move the pointer, there is nothing to grant: the prompt says why, and only closes.
    // A pointer the desktop holds back until the user checks again (the user stopped its sharing) is the
    // exception: the prompt offers the check.
    bool nothingToGrant = !platform_.accessibility.hasPointerMechanism();
    bool checkable = nothingToGrant && platform_.accessibility.heldBackUntilChecked();
    AlertRequest alert;
    alert.messageText = "Allow Dorvo the Jostlet to move the pointer";
    if (checkable) {
        alert.informativeText = texts.pointerUnavailableText;
        alert.buttons = {texts.permissionButton, "Cancel"};
    } else if (nothingToGrant) {
        alert.informativeText = texts.pointerUnavailableText;
        alert.buttons = {"OK"};
    } else if (granted) {
        alert.informativeText = texts.permissionGrantedText + "\n\n" + texts.permissionGrantedNote;
        alert.buttons = {texts.permissionGrantedButton};
    } else {
        alert.informativeText = texts.permissionText + "\n\n" + texts.permissionNote;
        alert.buttons = {texts.permissionButton, "Cancel"};
    }
    ui.activateIgnoringOtherApps();
    auto response = ui.runAlert(alert);
    if (response.button == 1000 && checkable) {
        platform_.accessibility.promptForTrust();
    } else if (response.button == 1000 && !granted && !nothingToGrant) {
        platform_.accessibility.promptForTrust();
        if (!platform_.texts.accessibilitySettingsURL.empty()) {
            platform_.workspace.openURL(platform_.texts.accessibilitySettingsURL);
        }
    }
    refresh();
}

// Finish notification. The authorisation answer may come on another thread: it touches only the
// notification service, never the controller.

void AppDelegate::sendFinishedNotification() {
    Notifications* notifications = &platform_.notifications;
    notifications->requestAuthorization([notifications](bool granted, bool error) {
        if (!granted || error) {
            return;
        }
        notifications->post(Uuid::random().string(), "Dorvo's shift is finished", "Dorvo's on smoko.");
    });
}

// Appearance.

void AppDelegate::applyAppearance() {
    // A stored text that spells no appearance follows the system.
    platform_.userInterface.setAppearance(appearance_.value().value_or(AppAppearance::System));
}

} // namespace dorvo
