#include "platform/linux/LinuxPlatformTexts.h"

#include "platform/linux/dbus/DBusNames.h"
#include "platform/linux/posix/AppIdentity.h"
#include "settings/Choices.h"

#include <cstdlib>
#include <string_view>

namespace dorvo {

std::string displayPath(const std::filesystem::path& path) {
    std::string text = path.string();
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        return text;
    }
    std::string_view homeView = home;
    while (homeView.size() > 1 && homeView.back() == '/') {
        homeView.remove_suffix(1);
    }
    if (text == homeView) {
        return "~";
    }
    if (text.size() > homeView.size() && text.starts_with(homeView) && text[homeView.size()] == '/') {
        std::string shown = "~";
        shown.append(text, homeView.size());
        return shown;
    }
    return text;
}

PlatformTexts linuxPlatformTexts(const std::filesystem::path& autostartFolder,
                                 const std::filesystem::path& applicationsFolder) {
    const std::string autostart = displayPath(autostartFolder);
    PlatformTexts t;
    t.assertionFailed = "Couldn't keep the system awake. Try activating again.";
    // The autostart folder exists on every XDG desktop, so these two only show when it cannot be written.
    t.loginNeedsNewerSystem = "Launch at login needs a writable autostart folder (" + autostart + ").";
    t.loginNeedsNewerSystemManual = "Launch at login needs a writable autostart folder. Add Dorvo in your "
                                    "desktop's Startup Applications, or put its entry in " +
                                    autostart + ".";
    t.loginAwaitingApproval = "Login launch is off or disabled in your desktop's Startup Applications.";
    t.loginManualSteps =
        "Open your desktop's Startup Applications, then add Dorvo (its entry lives in " + autostart + ").";
    t.legacyPreferencesPath = autostartFolder.string();
    t.startupSuggestionText = "Add Dorvo to Startup Applications so he's ready for your next shift. He'll open on "
                              "smoko and wait for you to activate him.";
    t.startupSuggestionInstallNote =
        "Dorvo starts from the entry " + autostart + "/" + std::string(kAppId) +
        ".desktop; install Dorvo from its package first so that the entry points at the installed program.";
    t.permissionText = "Dorvo moves the pointer through the X server's XTEST extension, and this display does not "
                       "offer it. Log in to an X11 session (Wayland sessions can't be nudged yet), then return and "
                       "choose Activate Dorvo.";
    t.permissionNote = "If Dorvo still reports permission required on X11, quit and reopen the app. \"Quiet keep "
                       "awake\" needs no permission at all.";
    t.permissionButton = "Check again";
    // No settings page grants pointer control on X11; the button re-checks instead.
    t.accessibilitySettingsURL = "";
    // With XTEST there is nothing to grant, and the prompt says so rather than blaming the display.
    t.permissionGrantedText = "Dorvo moves the pointer through the X server's XTEST extension, and this display "
                              "offers it: there is no permission to grant. Choose Activate Dorvo to start a shift.";
    t.permissionGrantedNote = "\"Quiet keep awake\" needs no permission at all.";
    t.permissionGrantedButton = "OK";
    // An X server always has XTEST or lacks it (then it is "permission required"), and grabs keys: these
    // only show on a Wayland session, which words them itself.
    t.pointerUnavailableLine = "Pointer can't move here";
    t.pointerUnavailableStatus = "Dorvo's on the clock without nudging: this desktop lets no app move the pointer.";
    t.pointerUnavailableText = "This desktop lets no app move the pointer, so there is no permission to grant. In "
                               "\"Wiggle\" and \"Both\" Dorvo keeps the system awake through the desktop's sleep "
                               "prevention instead, without nudging.";
    t.shortcutUnavailable = "Global shortcuts aren't available on this desktop. Start and pause shifts in Dorvo's "
                            "panel.";
    // GNOME lets no app listen for a key: the shortcut becomes one of GNOME's own custom shortcuts.
    t.shortcutAgreementText = "On GNOME, Dorvo's shortcut is a custom shortcut named Dorvo in GNOME's Keyboard "
                              "settings. Dorvo adds it there once you agree, and clears its keys when he quits.";
    t.shortcutAgreementButton = "Add to GNOME's Shortcuts";
    // sway, KDE and GNOME answer a registration through another process, a moment later.
    t.shortcutRegistering = "Setting up the shortcut…";
    t.shortcutNames = {{std::string(spelling(Shortcut::ControlOptionW)), "Ctrl+Alt+W"},
                       {std::string(spelling(Shortcut::ControlOptionSpace)), "Ctrl+Alt+Space"},
                       {std::string(spelling(Shortcut::ControlOptionShiftW)), "Ctrl+Alt+Shift+W"}};
    t.applicationsFolder = applicationsFolder.string();
    t.chatGPTAppPath = (applicationsFolder / "chatgpt.desktop").string();
    t.chatGPTRuleAdded = "ChatGPT will clock Dorvo in while its desktop app is open. Browser tabs aren't app rules.";
    return t;
}

void useWaylandPointerTexts(PlatformTexts& texts, const std::string& mechanism, bool available,
                            const std::string& whyNot, WaylandMoveCheck check, bool consentKept) {
    const bool gnome = mechanism == dbus::mutter::kRemoteDesktopService;
    if (available && check == WaylandMoveCheck::None) {
        texts.permissionText = "Dorvo moves the pointer on this Wayland session through " + mechanism +
                               ". The desktop reports no idle time, so he can neither check that a move landed nor "
                               "see when you use the computer: he does not nudge here.";
    } else if (available) {
        texts.permissionText = "Dorvo moves the pointer on this Wayland session through " + mechanism +
                               ", and reads the desktop's idle time back after every move" +
                               (check == WaylandMoveCheck::CounterUnlessInhibited
                                    ? std::string(" while the desktop reports it (it stops while another app keeps "
                                                  "the screen awake, and Dorvo stops nudging meanwhile)")
                                    : std::string()) +
                               ". When the desktop ignores a move, he reports permission required: choose Check "
                               "again, then Activate Dorvo.";
    } else {
        texts.permissionText = whyNot + " Then return and choose Activate Dorvo.";
    }
    const bool portal = mechanism == dbus::portal::kRemoteDesktopInterface;
    if (gnome) {
        texts.permissionNote = "GNOME shows its screen-sharing indicator while Dorvo nudges: he moves the pointer "
                               "through a remote desktop session. Nothing is shared. \"Quiet keep awake\" needs no "
                               "permission at all.";
    } else if (portal && consentKept) {
        texts.permissionNote = "The desktop asks in a dialog of its own whether Dorvo may control the pointer, the "
                               "first time he starts moving it, and keeps your answer for the next times until you "
                               "withdraw it in the desktop's settings: allow the pointer there. The desktop may show "
                               "that the computer is being controlled remotely while he nudges; nothing is shared. If "
                               "you decline, shifts keep the session awake without nudging. \"Quiet keep awake\" "
                               "needs no permission at all.";
    } else if (portal) {
        texts.permissionNote = "The desktop asks in a dialog of its own whether Dorvo may control the pointer, once "
                               "each time he starts moving it (it keeps no answer): allow the pointer there. The "
                               "desktop may show that the computer is being controlled remotely while he nudges; "
                               "nothing is shared. If you decline, shifts keep the session awake without nudging. "
                               "\"Quiet keep awake\" needs no permission at all.";
    } else {
        texts.permissionNote = "\"Quiet keep awake\" needs no permission at all.";
    }
    texts.permissionButton = "Check again";
    texts.accessibilitySettingsURL = "";
    // The granted prompt names this session's mechanism (X11's XTEST does not answer for it).
    if (portal) {
        texts.permissionGrantedText =
            "Dorvo moves the pointer on this Wayland session through the desktop portal's remote desktop (" +
            mechanism +
            (consentKept ? "). The desktop asks you in a dialog of its own the first time a shift starts moving the "
                           "pointer, and keeps your answer for the next times."
                         : "). The desktop asks you in a dialog of its own when a shift starts moving the pointer, "
                           "and the answer lasts until Dorvo stops nudging (this desktop keeps no answer for "
                           "later).");
    } else if (!mechanism.empty()) {
        texts.permissionGrantedText = "Dorvo moves the pointer on this Wayland session through " + mechanism +
                                      ": there is no permission to grant. Choose Activate Dorvo to start a shift.";
    }
    texts.permissionGrantedNote = texts.permissionNote;
}

void useWaylandSessionTexts(PlatformTexts& texts, bool pointerMechanism, const MechanismStatus& pointer,
                            const MechanismStatus& idle, const MechanismStatus& frontmost) {
    texts.pointerUnavailableLine = "Pointer can't move here";
    texts.pointerUnavailableStatus =
        "Dorvo's on the clock without nudging: this Wayland desktop lets no app move the pointer.";
    if (!pointerMechanism && !pointer.mechanism.empty() && !pointer.whyNot.empty()) {
        // The mechanism is there, but the user's answer holds it back for now.
        texts.pointerUnavailableStatus = "Dorvo's on the clock without nudging. " + pointer.whyNot;
        texts.pointerUnavailableText =
            pointer.whyNot + " In \"Wiggle\" and \"Both\" Dorvo keeps the session awake through the desktop's "
                             "sleep prevention meanwhile, without nudging.";
    } else if (!pointerMechanism) {
        texts.pointerUnavailableText =
            (pointer.whyNot.empty() ? std::string("This Wayland desktop offers Dorvo no way to move the pointer.")
                                    : pointer.whyNot) +
            " There is no permission to grant. In \"Wiggle\" and \"Both\" Dorvo keeps the session awake through "
            "the desktop's sleep prevention instead, without nudging.";
    }
    if (idle.available) {
        texts.giveWayNote = "On Wayland, Dorvo sees only the desktop's time since any input: keys, pointer, touch "
                            "and scrolling all count alike.";
        texts.inputUnknownStatus = "Dorvo's on the clock without nudging: another app keeps the screen awake, so "
                                   "this desktop hides your input from Dorvo.";
    } else {
        texts.giveWayNote = idle.whyNot + " Dorvo cannot tell when you last used the computer, so he does not "
                                          "nudge: a nudge could land while you work.";
        texts.givesWay = false;
        texts.inputUnknownStatus = "Dorvo's on the clock without nudging: this desktop hides your input from Dorvo.";
    }
    texts.shortcutUnavailable = "Global shortcuts aren't available on this Wayland session: the desktop lets no app "
                                "listen for a key everywhere. Start and pause shifts in Dorvo's panel.";
    texts.frontmostUnavailable = frontmost.available ? std::string() : frontmost.whyNot;
}

} // namespace dorvo
