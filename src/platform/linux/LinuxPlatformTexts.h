#pragma once

#include "platform/PlatformTexts.h"
#include "platform/linux/wayland/MechanismStatus.h"

#include <filesystem>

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

// `path` with the home folder written as ~ ("/home/ana/.config/autostart" -> "~/.config/autostart").
std::string displayPath(const std::filesystem::path& path);

} // namespace dorvo
