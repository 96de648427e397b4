// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dorvo {

// The sentences and places that name the platform the program runs on (its settings pages, its folders, its
// name). Everything else the program says is its own and fixed. One table per platform.
struct PlatformTexts {
    // Status text when the sleep assertion is refused.
    std::string assertionFailed;
    // Status text while the sleep assertion is asked for and the system has yet to answer.
    std::string assertionPending;
    // The pointer permission the session asks for, by the name its mechanism goes by: in the middle of a sentence
    // ("…without moving the cursor or needing Accessibility", "Wiggle needs Accessibility to post pointer
    // movement"), as the panel's button while it is missing, the panel's line in the mode that needs none, and
    // the status while a pointer-moving shift waits for it.
    std::string permissionName;
    std::string permissionMissingButton;
    std::string permissionNotNeeded;
    std::string permissionRequiredStatus;
    // The power guard for the platform's power-saving setting: its toggle and the reason it holds a shift back.
    std::string lowPowerToggle;
    std::string lowPowerStatus;
    // The name of the sleep holds in the diagnostics line ("Active sleep assertions: 1").
    std::string sleepHoldsName;
    // Login item.
    std::string loginNeedsNewerSystem;       // initial login status where the login-item service is missing
    std::string loginNeedsNewerSystemManual; // after trying to turn the login item on without the service
    std::string loginAwaitingApproval;       // registered but not enabled
    std::string loginManualSteps;            // after opening the legacy preferences application
    std::string legacyPreferencesPath;       // the application opened instead of the login-items settings
    // The login tip on the Power & login page.
    std::string loginTipText;
    // Startup suggestion.
    std::string startupSuggestionText;
    std::string startupSuggestionInstallNote;
    // Accessibility prompt, while the permission is missing.
    std::string permissionText;
    std::string permissionNote;
    std::string permissionButton;
    std::string accessibilitySettingsURL;
    // The same prompt while the permission is there; where these are empty the prompt reads as above in
    // either case. Its one button only closes it.
    std::string permissionGrantedText;
    std::string permissionGrantedNote;
    std::string permissionGrantedButton;
    // Where nothing on this desktop can move the pointer (no mechanism at all, so nothing to grant): the
    // panel's permission line, the status while a pointer-moving shift works without moving the pointer, and
    // the prompt's explanation (its one button only closes it).
    std::string pointerUnavailableLine;
    std::string pointerUnavailableStatus;
    std::string pointerUnavailableText;
    // The status while a pointer-moving shift runs but the session does not tell the user's input (see
    // PointerEvents::inputKnown): the pointer stays still, and the sleep hold goes on.
    std::string inputUnknownStatus;
    // The shortcut status where the session offers no global hot key (why, in a sentence).
    std::string shortcutUnavailable;
    // Where the hot key waits for the user's yes (see HotKeys::needsAgreement): the shortcut status saying what
    // agreeing does, and the button that agrees.
    std::string shortcutAgreementText;
    std::string shortcutAgreementButton;
    // The shortcut status while the desktop's shortcut service has not yet answered a registration.
    std::string shortcutRegistering;
    // A note under the give-way setting; empty where each kind of input is told apart.
    std::string giveWayNote;
    // Whether the session reports the time since the user's input at all; where it does not, shifts cannot give
    // way after input and the give-way setting has no effect.
    bool givesWay = true;
    // Why "Pause when frontmost" rules cannot act on this session; empty where the app in front is known.
    std::string frontmostUnavailable;
    // Global shortcuts as the platform writes them, by their stored value ("⌃⌥W"); a value not listed is
    // shown as stored.
    std::vector<std::pair<std::string, std::string>> shortcutNames;
    // Choosing applications.
    std::string applicationsFolder;
    std::string chatGPTAppPath;
    std::string chatGPTRuleAdded;
    // The names ChatGPT's desktop app goes by where its identifier differs from one install to the next: where
    // listed, "Add ChatGPT" adds a rule only for an installed app of one of these names (Workspace::
    // applicationPathNamed) and otherwise says `chatGPTMissing`; where empty, it looks at `chatGPTAppPath`.
    std::vector<std::string> chatGPTNames;
    std::string chatGPTMissing;

    // The shortcut stored as `stored`, as this platform shows it.
    std::string shortcutName(std::string_view stored) const {
        for (const auto& [value, name] : shortcutNames) {
            if (value == stored) {
                return name;
            }
        }
        return std::string(stored);
    }

    // The texts of Dorvo's macOS build, word for word; the simulated platform answers with these.
    static PlatformTexts macOS();
};

inline PlatformTexts PlatformTexts::macOS() {
    PlatformTexts t;
    t.assertionFailed = "Couldn't keep macOS awake. Try activating again.";
    // macOS answers at once; this shows only where a simulated system holds its answer back.
    t.assertionPending = "Dorvo's clocking in…";
    t.permissionName = "Accessibility";
    t.permissionMissingButton = "Enable Accessibility";
    t.permissionNotNeeded = "No Accessibility needed";
    t.permissionRequiredStatus = "Accessibility permission required.";
    t.lowPowerToggle = "Pause during Low Power Mode";
    t.lowPowerStatus = "Low Power Mode is on.";
    t.sleepHoldsName = "Active sleep assertions";
    t.loginNeedsNewerSystem = "Launch at login needs macOS 13 or later.";
    t.loginNeedsNewerSystemManual =
        "Launch at login needs macOS 13 or later. Add Dorvo in System Preferences → Users & Groups → Login Items.";
    t.loginAwaitingApproval = "Login launch is off or awaiting approval in System Settings.";
    t.loginManualSteps = "Open Users & Groups → Login Items, then add Dorvo from Applications.";
    t.legacyPreferencesPath = "/System/Applications/System Preferences.app";
    t.loginTipText = "Add him to Login Items. He'll open on smoko until you activate him.";
    t.startupSuggestionText = "Add Dorvo to Login Items so he's ready for your next shift. He'll open on smoko and "
                              "wait for you to activate him.";
    t.startupSuggestionInstallNote = "Install Dorvo in Applications before adding him.";
    t.permissionText = "In System Settings → Privacy & Security → Accessibility, enable Dorvo. If it is missing, use "
                       "+ to add this app. Then return and choose Activate Dorvo.";
    t.permissionNote = "If macOS still reports permission required, quit and reopen the app. Moving or rebuilding "
                       "the app may require adding it again.";
    t.permissionButton = "Open System Settings";
    t.accessibilitySettingsURL = "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
    // The Mac always has a way to move the pointer and a hot-key service; these only show on a simulated desktop
    // without them.
    t.pointerUnavailableLine = "Pointer can't move here";
    t.pointerUnavailableStatus = "Dorvo's on the clock without nudging: nothing on this desktop can move the pointer.";
    t.pointerUnavailableText = "This desktop offers apps no way to move the pointer, so there is no permission to "
                               "grant. In \"Wiggle\" and \"Both\" Dorvo keeps the computer awake without nudging it.";
    t.inputUnknownStatus = "Dorvo's on the clock without nudging: another app keeps the screen awake, so this "
                           "desktop hides your input from Dorvo.";
    t.shortcutUnavailable = "Global shortcuts aren't available on this desktop.";
    t.shortcutRegistering = "Setting up the shortcut…";
    t.applicationsFolder = "/Applications";
    t.chatGPTAppPath = "/Applications/ChatGPT.app";
    t.chatGPTRuleAdded = "ChatGPT will clock Dorvo in while its Mac app is open. Browser tabs aren't app rules.";
    return t;
}

} // namespace dorvo
