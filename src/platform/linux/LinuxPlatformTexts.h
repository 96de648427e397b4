#pragma once

#include "platform/PlatformTexts.h"

#include <filesystem>

namespace dorvo {

// The sentences that name the platform, for the Linux desktop under X11: the same sentences as on every
// platform, naming the real places here. `autostartFolder` is where the login item's entry lives (shown
// with ~ for the home folder); `applicationsFolder` is the first folder the app chooser opens.
PlatformTexts linuxPlatformTexts(const std::filesystem::path& autostartFolder,
                                 const std::filesystem::path& applicationsFolder = "/usr/share/applications");

// `path` with the home folder written as ~ ("/home/ana/.config/autostart" -> "~/.config/autostart").
std::string displayPath(const std::filesystem::path& path);

} // namespace dorvo
