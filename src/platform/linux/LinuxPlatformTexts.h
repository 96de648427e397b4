// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/PlatformTexts.h"
#include "platform/linux/wayland/MechanismStatus.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace dorvo {

// The sentences that name the platform, for the Linux desktop under X11: the same sentences as on every
// platform, naming the real places here. `autostartFolder` is where the login item's entry lives (shown
// with ~ for the home folder); `applicationsFolder` is the first folder the app chooser opens.
PlatformTexts linuxPlatformTexts(const std::filesystem::path& autostartFolder,
                                 const std::filesystem::path& applicationsFolder = "/usr/share/applications");

// The permission texts on a Wayland session, where X11's XTEST reaches only XWayland: what moves the pointer
// there (`mechanism`, when `available`) and how its moves are checked (`check`), or why nothing can (`whyNot`,
// a sentence). `consentKept`: the desktop portal keeps the user's answer for the next sessions.
void useWaylandPointerTexts(PlatformTexts& texts, const std::string& mechanism, bool available,
                            const std::string& whyNot, WaylandMoveCheck check = WaylandMoveCheck::Counter,
                            bool consentKept = false);

// The rest of a Wayland session's texts, from what its mechanisms answered: where no mechanism at all can move
// the pointer (`pointerMechanism` false; `pointer` says why), the permission prompt says there is nothing to
// grant; where one is there but the user's answer holds it back (`pointerMechanism` false, `pointer` naming it),
// the status and the prompt say what is going on; the give-way note tells that one idle counter (`idle`) serves every
// kind of input; the shortcut status, where no global shortcut can be had, tells so; and where the app in front cannot
// be known
// (`frontmost` unavailable), the app rules say why.
void useWaylandSessionTexts(PlatformTexts& texts, bool pointerMechanism, const MechanismStatus& pointer,
                            const MechanismStatus& idle, const MechanismStatus& frontmost);

// The pointer permission's words (PlatformTexts::permissionName and the panel's and status's sentences) for the
// mechanism that moves the pointer: kXTestMechanism on X11, a Wayland protocol or D-Bus interface name (see
// MechanismStatus) on Wayland, empty where none does. Each names the permission the way the user meets it ("remote
// control" for the desktop portal, "XTEST" on X11), never by its protocol name.
void usePointerPermissionWords(PlatformTexts& texts, std::string_view mechanism);
// What moves the pointer, in words for the user ("the desktop portal's remote desktop"), for the same names.
std::string plainMechanismName(std::string_view mechanism);

// The name X11's pointer mechanism goes by.
inline constexpr std::string_view kXTestMechanism = "XTEST";

// How the desktop portal's remote desktop asks for the pointer, in one sentence; the README, the manual page and
// the AppStream metadata say it in the same words.
inline constexpr std::string_view kPortalConsentSentence =
    "The desktop portal asks in a dialog of its own whether Dorvo may control the pointer, once per remote desktop "
    "session: Dorvo starts one when a shift first nudges and keeps it while shifts nudge and a quarter of an hour "
    "after; a portal of version 2 or later keeps your answer for the next sessions until you withdraw it, while "
    "Debian 12's (version 1) keeps no answer, so the next session asks again.";

// The startup suggestion's note on where the login item starts Dorvo from: `program` (the running program) from
// its package (/usr/bin), from a build folder, or from elsewhere; `autostartEntry` is the entry that starts it.
std::string startupInstallNote(const std::filesystem::path& autostartEntry, const std::filesystem::path& program);

// `path` with the home folder written as ~ ("/home/ana/.config/autostart" -> "~/.config/autostart").
std::string displayPath(const std::filesystem::path& path);

} // namespace dorvo
