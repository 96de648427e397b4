// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace dorvo::testing {

// Words that name macOS places, features or ways, none of which a Linux user meets: the simulated platform
// speaks them (the macOS table), the Linux build never does.
inline const std::vector<std::string> kMacWords = {
    "macOS",
    "Mac ",
    "System Settings",
    "System Preferences",
    ".app",
    "/Applications",
    "x-apple",
    "Login Items",
    "Users & Groups",
    "Accessibility",
    "Low Power Mode",
    "assertion",
    "Finder",
    "Dock",
    "menu bar",
    "-psn_",
    "Reduce Motion",
    "⌘",
    "Option key",
    "Spotlight",
    "Privacy & Security",
};

// Protocol and bus names: they belong in the debug log, never in a sentence a user reads.
inline const std::vector<std::string> kProtocolNames = {
    "zwlr_", "org_kde_", "_v1", "_v2", "org.freedesktop.", "org.gnome.", "org.kde.", "X-KDE-", "ext_idle",
};

} // namespace dorvo::testing
