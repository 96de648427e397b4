// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Desktop entries (the freedesktop.org `.desktop` files that describe installed applications): reading one,
// the application folders, the installed entries with their desktop-file IDs, and the app identifier Dorvo
// gives each. Plain C++ with no Qt, so a fuzzer can drive the parser; any thread.
namespace dorvo {

// What the [Desktop Entry] group of one file says. Strings are valid UTF-8 with escapes (\s \n \t \r \\)
// decoded; a key whose value is not valid UTF-8 or holds a NUL counts as missing.
struct DesktopEntry {
    std::string type;             // Type=, e.g. "Application"
    std::string name;             // Name=, or the Name[xx]= matching the locale asked for
    std::string exec;             // Exec= as written (field codes and quoting kept); may be empty
    std::string icon;             // Icon=; may be empty
    std::string startupWMClass;   // StartupWMClass=; may be empty
    bool hidden = false;          // Hidden=true: the entry counts as deleted
    bool noDisplay = false;       // NoDisplay=true: installed but not shown in menus
    bool autostartEnabled = true; // X-GNOME-Autostart-enabled (false: an autostart entry switched off)
};

// Parses the text of a desktop entry. `locale` is a POSIX locale name ("de_DE.UTF-8@euro"); the best
// matching Name[...] wins over Name=. Absent when there is no [Desktop Entry] group, or it has no Type= or
// no Name=. Any bytes are safe to pass.
std::optional<DesktopEntry> parseDesktopEntry(std::string_view text, std::string_view locale = {});

// The locale that messages are shown in: $LC_ALL, else $LC_MESSAGES, else $LANG (the first that is set and
// not empty); empty when none is.
std::string messagesLocale();

// The first word of an Exec= value with its folder removed ("/usr/bin/firefox %u" gives "firefox"); quoting
// is honoured and a leading `env NAME=value ...` is skipped. Empty when there is none.
std::string execBasename(std::string_view exec);

// The app identifier for a desktop-file ID (with or without ".desktop"). An ID that is already a dotted
// reverse-DNS name of ASCII letters, digits, "-" and "." ("org.mozilla.firefox") is used as it is; any other
// becomes "desktop." + the ID with every character outside [A-Za-z0-9-.] (and every "." that would be
// leading, trailing or doubled) replaced by "-", at most 255 bytes ("firefox" gives "desktop.firefox").
std::string appIdentifierForDesktopId(std::string_view desktopId);

// The folders applications are installed in, highest precedence first: $XDG_DATA_HOME/applications
// ($HOME/.local/share when unset, empty or relative), then <dir>/applications for each absolute folder of
// $XDG_DATA_DIRS (/usr/local/share:/usr/share when unset or empty).
std::vector<std::filesystem::path> xdgApplicationFolders();

// One installed application as the open panel lists it.
struct InstalledApp {
    std::string desktopId;      // "org.gnome.Nautilus.desktop", "kde-konsole.desktop"
    std::string appId;          // appIdentifierForDesktopId(desktopId)
    std::string name;           // Name= (localised)
    std::string icon;           // Icon=; may be empty
    std::filesystem::path path; // the file
    std::string exec;           // Exec=
    std::string startupWMClass; // StartupWMClass=; may be empty
    bool hidden = false;        // always false in a listing (hidden entries are left out)
    bool noDisplay = false;     // NoDisplay=true
};

// Files larger than this are not read as desktop entries.
inline constexpr std::size_t kMaximumDesktopEntryBytes = 1024 * 1024;

// Reads and parses one file (absent when it cannot be read, is too large or is not an entry).
std::optional<DesktopEntry> readDesktopEntry(const std::filesystem::path& file, std::string_view locale = {});

// The desktop-file ID of `file` when it lies under `folder`: its path relative to the folder with "/"
// replaced by "-" ("<folder>/kde/konsole.desktop" gives "kde-konsole.desktop"); absent otherwise or when the
// name does not end in ".desktop".
std::optional<std::string> desktopIdUnder(const std::filesystem::path& folder, const std::filesystem::path& file);

// The installed applications (Type=Application) of `folders`, sorted by desktop-file ID. Where several files
// have the same ID the one in the earlier folder wins, even when it is Hidden=true (which removes the app
// from the listing). Unreadable folders and files are skipped.
std::vector<InstalledApp> installedApplications(const std::vector<std::filesystem::path>& folders,
                                                std::string_view locale = {});

} // namespace dorvo
