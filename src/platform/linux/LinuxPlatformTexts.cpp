// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/LinuxPlatformTexts.h"

#include "platform/linux/dbus/DBusNames.h"
#include "platform/linux/posix/AppIdentity.h"
#include "settings/Choices.h"

#include <cstdlib>
#include <string_view>

namespace dorvo {

// Shortens a path under the home folder for display: with HOME set to /home/user/, the path
// /home/user/.config becomes ~/.config. Paths elsewhere, or with HOME unset or empty, come back in
// full. The comparison is plain text, so links and ".." are not resolved.
std::string displayPath(const std::filesystem::path& path) {
    std::string text = path.string();
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        return text;
    }
    std::string_view homeView = home;
    // Trailing slashes would spoil the comparison below, so HOME=/home/user/ is treated as
    // /home/user. The size test keeps a home of "/" from shrinking to nothing.
    while (homeView.size() > 1 && homeView.back() == '/') {
        homeView.remove_suffix(1);
    }
    if (text == homeView) {
        return "~";
    }
    // The character after the prefix must be a slash, or /home/user2/x would be shown as ~2/x. The
    // slash itself is copied along with the rest, which is why the "~" is added without one.
    if (text.size() > homeView.size() && text.starts_with(homeView) && text[homeView.size()] == '/') {
        std::string shown = "~";
        shown.append(text, homeView.size());
        return shown;
    }
    return text;
}

namespace {

// Whether `program` was built in a CMake build folder (one of its folders holds CMakeCache.txt).
bool inBuildFolder(const std::filesystem::path& program, std::filesystem::path& buildFolder) {
    std::error_code error;
    // Climbs from the program's own folder towards the root, so the nearest build folder wins: for
    // /src/build/bin/app it looks in /src/build/bin, then /src/build. `buildFolder` is written
    // only when the answer is true. The error code keeps exists() from throwing; a folder that
    // cannot be examined counts as having no cache file.
    for (std::filesystem::path folder = program.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        if (std::filesystem::exists(folder / "CMakeCache.txt", error)) {
            buildFolder = folder;
            return true;
        }
        // The parent of the root is the root itself, so without this stop an absolute path would
        // loop forever. A relative path ends when its parent becomes empty.
        if (folder == folder.root_path()) {
            break;
        }
    }
    return false;
}

} // namespace

// Picks one of four sentences by where the program lies: unknown, the package's folder, a build
// folder, or somewhere else. The package test comes before the build folder test, which has to
// look through the disk. The login entry is named in each of them, in its shortened form.
std::string startupInstallNote(const std::filesystem::path& autostartEntry, const std::filesystem::path& program) {
    const std::string entry = displayPath(autostartEntry);
    // An empty path means that the program's location could not be found out, so the sentence
    // makes no claim about where it runs from.
    if (program.empty()) {
        return "At login the entry " + entry + " starts Dorvo.";
    }
    // The Debian package installs the program in /usr/bin.
    if (program.parent_path() == "/usr/bin") {
        return "Dorvo runs from its package (" + program.string() + "): at login the entry " + entry +
               " starts that program.";
    }
    if (std::filesystem::path build; inBuildFolder(program, build)) {
        return "This Dorvo runs from a build folder (" + displayPath(build) + "): at login the entry " + entry +
               " would start that build for as long as the folder keeps it. Install Dorvo from its package for a "
               "login item that lasts.";
    }
    return "Dorvo runs from " + displayPath(program) + ": at login the entry " + entry +
           " starts that program for as long as it stays there.";
}

// Fills in the wording for an X11 session. On a Wayland session LinuxPlatform then runs
// useWaylandPointerTexts and useWaylandSessionTexts over the same object, so a text that is wrong
// for Wayland has to be replaced in one of those two; whatever they leave alone is shown as
// written here.
PlatformTexts linuxPlatformTexts(const std::filesystem::path& autostartFolder,
                                 const std::filesystem::path& applicationsFolder) {
    const std::string autostart = displayPath(autostartFolder);
    PlatformTexts t;
    t.assertionFailed = "Couldn't keep the system awake. Try activating again.";
    t.assertionPending = "Dorvo's clocking in: waiting for the desktop to keep the system awake…";
    // Sets the four short permission labels together. The longer permission texts further down are
    // written out for XTEST by hand and have to agree with them.
    usePointerPermissionWords(t, kXTestMechanism);
    // Linux's counterpart of Low Power Mode is the power profile "power-saver" (power-profiles-daemon).
    t.lowPowerToggle = "Pause while the power-saver profile is on";
    t.lowPowerStatus = "The power-saver profile is on.";
    t.sleepHoldsName = "Active sleep inhibitors";
    // The autostart folder exists on every XDG desktop, so these two only show when it cannot be written.
    t.loginNeedsNewerSystem = "Launch at login needs a writable autostart folder (" + autostart + ").";
    t.loginNeedsNewerSystemManual = "Launch at login needs a writable autostart folder. Add Dorvo in your "
                                    "desktop's Startup Applications, or put its entry in " +
                                    autostart + ".";
    t.loginAwaitingApproval = "Login launch is off or disabled in your desktop's Startup Applications.";
    t.loginManualSteps =
        "Open your desktop's Startup Applications, then add Dorvo (its entry lives in " + autostart + ").";
    // Stored as the full path, unlike the sentences around it: "~" is a shorthand of the shell
    // that file calls do not expand. The applications folder below is stored in full for the same
    // reason.
    t.legacyPreferencesPath = autostartFolder.string();
    // The switch below the tip is the login setting here.
    t.loginTipText = "Turn on Launch Dorvo at login below. He'll open on smoko until you activate him.";
    // "Open login settings" leads to Dorvo's own switch, which writes the autostart entry.
    t.startupSuggestionText = "Let Dorvo launch at login so he's ready for your next shift. He'll open on smoko and "
                              "wait for you to activate him.";
    std::error_code noLink;
    // The link /proc/self/exe leads to the running program. If it cannot be read, this overload
    // returns an empty path instead of throwing, and startupInstallNote then uses its sentence
    // without a location.
    t.startupSuggestionInstallNote = startupInstallNote(autostartFolder / (std::string(kAppId) + ".desktop"),
                                                        std::filesystem::read_symlink("/proc/self/exe", noLink));
    t.permissionText = "Dorvo moves the pointer through the X server's XTEST extension, and this display does not "
                       "offer it. Start the X server with XTEST (every desktop's X server has it unless it is turned "
                       "off), or log in to a Wayland session, where Dorvo uses the desktop's own way, then return "
                       "and choose Activate Dorvo.";
    t.permissionNote = "If Dorvo still reports XTEST missing, quit and reopen the app. \"Quiet keep awake\" needs no "
                       "permission at all.";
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
    // The keys come from spelling(), not from literals, so they stay equal to the settings' own
    // spelling if that changes. Only the names on the right are for display, with Option shown as
    // Alt.
    t.shortcutNames = {{std::string(spelling(Shortcut::ControlOptionW)), "Ctrl+Alt+W"},
                       {std::string(spelling(Shortcut::ControlOptionSpace)), "Ctrl+Alt+Space"},
                       {std::string(spelling(Shortcut::ControlOptionShiftW)), "Ctrl+Alt+Shift+W"}};
    t.applicationsFolder = applicationsFolder.string();
    // ChatGPT has no desktop app of its own on Linux; the packaged wrappers name their entries after it.
    t.chatGPTAppPath = "";
    t.chatGPTNames = {"ChatGPT", "chat-gpt", "chatgpt-desktop"};
    t.chatGPTRuleAdded = "ChatGPT will clock Dorvo in while its desktop app is open. Browser tabs aren't app rules.";
    t.chatGPTMissing = "No ChatGPT desktop app is installed here (no desktop entry is named ChatGPT), so no rule "
                       "was added. Browser tabs aren't app rules.";
    return t;
}

// Rewrites the longer permission texts for the pointer mechanism of a Wayland session.
// LinuxPlatform calls it at start and after each pointer change, except while the pointer is held
// back, when the previous wording stays. The body text depends on availability and on how a move
// can be checked, the note on the kind of mechanism. `whyNot` opens a text of its own, so it has
// to be a complete sentence with its full stop.
void useWaylandPointerTexts(PlatformTexts& texts, const std::string& mechanism, bool available,
                            const std::string& whyNot, WaylandMoveCheck check, bool consentKept) {
    const bool gnome = mechanism == dbus::mutter::kRemoteDesktopService;
    // An available mechanism is not enough: without an idle time to read back, a move cannot be
    // confirmed, so this case has to be tested before the general available one.
    if (available && check == WaylandMoveCheck::None) {
        texts.permissionText = "Dorvo moves the pointer on this Wayland session through " + plainMechanismName(mechanism) +
                               ". The desktop reports no idle time, so he can neither check that a move landed nor "
                               "see when you use the computer: he does not nudge here.";
    } else if (available) {
        // The sentence is put together from parts. The extra clause is added only for
        // CounterUnlessInhibited, where the idle time stops being reported while another app keeps
        // the screen awake; otherwise an empty string closes the gap. Each part brings its own
        // leading space or full stop, so changing one means checking its neighbours.
        texts.permissionText = "Dorvo moves the pointer on this Wayland session through " + plainMechanismName(mechanism) +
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
    } else if (portal) {
        texts.permissionNote = std::string(kPortalConsentSentence) +
                               " Allow the pointer there. The desktop may show that the computer is being controlled "
                               "remotely while he nudges; nothing is shared. If you decline, shifts keep the session "
                               "awake without nudging, and he asks again only when you next start a shift yourself. "
                               "\"Quiet keep awake\" needs no permission at all.";
    } else {
        texts.permissionNote = "\"Quiet keep awake\" needs no permission at all.";
    }
    texts.permissionButton = "Check again";
    texts.accessibilitySettingsURL = "";
    // The granted prompt names this session's mechanism (X11's XTEST does not answer for it).
    if (portal) {
        // The portal asks through its own dialog, so this text prepares the user for it instead of
        // saying that there is nothing to grant. consentKept chooses the ending: either the answer
        // lasts for later sessions or the dialog returns.
        texts.permissionGrantedText =
            "Dorvo moves the pointer on this Wayland session through the desktop portal's remote desktop. The desktop "
            "asks you in a dialog of its own when a shift first nudges; " +
            std::string(consentKept ? "it keeps your answer for the next sessions."
                                    : "this desktop keeps no answer, so its dialog asks again at the next session.");
    } else if (!mechanism.empty()) {
        // The mechanism's plain name is inserted in mid-sentence, so it must begin in lower case
        // unless it is a proper name.
        texts.permissionGrantedText = "Dorvo moves the pointer on this Wayland session through " +
                                      plainMechanismName(mechanism) +
                                      ": there is no permission to grant. Choose Activate Dorvo to start a shift.";
    }
    // Has to come after the branches that choose permissionNote, since it copies their result;
    // earlier it would pick up the text from before this call.
    texts.permissionGrantedNote = texts.permissionNote;
}

// Rewrites the texts that depend on the whole Wayland session: pointer labels, the pointer's
// absence, idle time, shortcuts and the app in front. LinuxPlatform calls it after the pointer
// texts and passes pointerMechanism as false while the pointer is held back, even though `pointer`
// still names the mechanism.
void useWaylandSessionTexts(PlatformTexts& texts, bool pointerMechanism, const MechanismStatus& pointer,
                            const MechanismStatus& idle, const MechanismStatus& frontmost) {
    usePointerPermissionWords(texts, pointer.mechanism);
    texts.pointerUnavailableLine = "Pointer can't move here";
    texts.pointerUnavailableStatus =
        "Dorvo's on the clock without nudging: this Wayland desktop lets no app move the pointer.";
    // Tells "held back" from "not there": no usable mechanism, but a name and a reason are given.
    // The texts then say "meanwhile" and give the reason. With no name or no reason, the next
    // branch says that there is no permission to grant.
    if (!pointerMechanism && !pointer.mechanism.empty() && !pointer.whyNot.empty()) {
        // The mechanism is there, but the user's answer holds it back for now.
        texts.pointerUnavailableStatus = "Dorvo's on the clock without nudging. " + pointer.whyNot;
        texts.pointerUnavailableText =
            pointer.whyNot + " In \"Wiggle\" and \"Both\" Dorvo keeps the session awake through the desktop's "
                             "sleep prevention meanwhile, without nudging.";
    } else if (!pointerMechanism) {
        // The reason from the desktop is preferred; the general sentence steps in when there is
        // none, so that the text never starts with the bare remainder.
        texts.pointerUnavailableText =
            (pointer.whyNot.empty() ? std::string("This Wayland desktop offers Dorvo no way to move the pointer.")
                                    : pointer.whyNot) +
            " There is no permission to grant. In \"Wiggle\" and \"Both\" Dorvo keeps the session awake through "
            "the desktop's sleep prevention instead, without nudging.";
    }
    // Idle time decides whether nudging can give way to the user. When it is available, an unknown
    // input time is put down to another app keeping the screen awake; when it is not, the desktop
    // itself is named as the cause, and the note opens with the reason it gave.
    if (idle.available) {
        texts.giveWayNote = "On Wayland, Dorvo sees only the desktop's time since any input: keys, pointer, touch "
                            "and scrolling all count alike.";
        texts.inputUnknownStatus = "Dorvo's on the clock without nudging: another app keeps the screen awake, so "
                                   "this desktop hides your input from Dorvo.";
    } else {
        texts.giveWayNote = idle.whyNot + " Dorvo cannot tell when you last used the computer, so he does not "
                                          "nudge: a nudge could land while you work.";
        // Without an idle time there is no moment at which Dorvo could see the user at work and
        // step back, so the texts must not promise it.
        texts.givesWay = false;
        texts.inputUnknownStatus = "Dorvo's on the clock without nudging: this desktop hides your input from Dorvo.";
    }
    texts.shortcutUnavailable = "Global shortcuts aren't available on this Wayland session: the desktop lets no app "
                                "listen for a key everywhere. Start and pause shifts in Dorvo's panel.";
    // Emptied when the app in front can be told, so that a reason set by an earlier call does not
    // stay behind.
    texts.frontmostUnavailable = frontmost.available ? std::string() : frontmost.whyNot;
}

// The pointer permission by the name of what asks for it. Protocol and bus names stay in the debug log.

namespace {

// One row of wording for a mechanism. The views own nothing and refer to constants that last as
// long as the program. Rows are filled by position, so a field added or moved here has to be added
// or moved in every row below.
struct PermissionWords {
    std::string_view mechanism;
    std::string_view plainName; // what moves the pointer, mid-sentence
    std::string_view name;      // the permission, mid-sentence
    std::string_view button;    // the panel's button while it is missing
    std::string_view notNeeded; // the panel's line in "Quiet keep awake"
    std::string_view required;  // the status while a pointer-moving shift waits for it
};

// The first column is compared character by character with the name that a backend reports, so a
// key must be spelled exactly like that name. The other columns are shown to the user and can be
// reworded freely, as long as the two names still fit in mid-sentence.
constexpr PermissionWords kPermissionWords[] = {
    {kXTestMechanism, "the X server's XTEST extension", "XTEST", "Check for XTEST", "No XTEST needed",
     "XTEST required to move the pointer."},
    {dbus::portal::kRemoteDesktopInterface, "the desktop portal's remote desktop", "remote control",
     "Allow remote control", "No remote control needed", "Remote control permission required."},
    {dbus::mutter::kRemoteDesktopService, "GNOME's remote desktop", "GNOME's remote desktop",
     "Check GNOME's remote desktop", "No remote desktop needed",
     "GNOME's remote desktop is required to move the pointer."},
    {"org_kde_kwin_fake_input", "KWin's fake input", "KWin's fake input", "Allow KWin's fake input",
     "No fake input needed", "KWin's fake input permission required."},
    {"zwlr_virtual_pointer_manager_v1", "the compositor's virtual pointer", "the virtual pointer",
     "Check the virtual pointer", "No virtual pointer needed", "Virtual pointer required to move the pointer."},
};

// Where no mechanism is known.
constexpr PermissionWords kAnyPointerControl = {"",
                                                "the desktop's pointer control",
                                                "pointer control",
                                                "Allow pointer control",
                                                "No pointer control needed",
                                                "Pointer control permission required."};

// Searches the table from the top and always finds wording: an empty or unlisted name gets the
// general row about pointer control. The reference points to a constant, so callers may hold on to
// it.
const PermissionWords& permissionWords(std::string_view mechanism) {
    for (const PermissionWords& words : kPermissionWords) {
        if (words.mechanism == mechanism) {
            return words;
        }
    }
    return kAnyPointerControl;
}

} // namespace

// Gives the name for use inside a sentence: "org_kde_kwin_fake_input" becomes "KWin's fake input",
// and an unlisted name becomes "the desktop's pointer control", so a raw protocol name does not
// reach the user.
std::string plainMechanismName(std::string_view mechanism) {
    return std::string(permissionWords(mechanism).plainName);
}

// Takes all four labels from the same row, so the button, the status and the name cannot speak of
// different mechanisms. Each call overwrites all four, which is how the XTEST words set at first
// disappear on a Wayland session.
void usePointerPermissionWords(PlatformTexts& texts, std::string_view mechanism) {
    const PermissionWords& words = permissionWords(mechanism);
    texts.permissionName = words.name;
    texts.permissionMissingButton = words.button;
    texts.permissionNotNeeded = words.notNeeded;
    texts.permissionRequiredStatus = words.required;
}

} // namespace dorvo
