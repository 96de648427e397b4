// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvo {

// Finds the file of an icon named by a desktop entry (Icon=name), as the freedesktop icon theme lookup does: in
// the theme, then the themes it inherits, then "hicolor", the folder whose size fits best; then the flat
// folders (/usr/share/pixmaps). The lookup only looks at names (stat): it opens nothing but the themes'
// index.theme files, and those only when they are regular files, so a FIFO or a device anywhere on the way
// never blocks it. The file it answers is a regular file when looked at; read it with readRegularFile.
//
// A name with a slash, "." or "..", or empty, names no icon. A name ending in .png, .svg or .xpm is looked up
// without it. Plain POSIX; one thread at a time (the parsed themes are kept).
class IconThemeFiles {
public:
    // `baseFolders`: where themes live, in order ($HOME/.icons, $XDG_DATA_HOME/icons, each of
    // $XDG_DATA_DIRS/icons); `flatFolders`: folders of loose icons (/usr/share/pixmaps).
    IconThemeFiles(std::vector<std::filesystem::path> baseFolders, std::vector<std::filesystem::path> flatFolders);

    // The folders of this user's session, from the environment.
    static IconThemeFiles forSession();

    // The file for `name` in `theme` at `size` pixels; absent when none is found.
    std::optional<std::filesystem::path> find(std::string_view name, const std::string& theme, int size);

    static constexpr std::size_t kMaximumIndexBytes = 1024 * 1024;
    static constexpr int kMaximumThemes = 16;

private:
    enum class SizeType { fixed, scalable, threshold };
    struct Folder {
        std::string path; // relative to the theme
        int size = 0;
        int minimum = 0;
        int maximum = 0;
        int threshold = 2;
        int scale = 1;
        SizeType type = SizeType::threshold;
    };
    struct Theme {
        std::vector<Folder> folders;
        std::vector<std::string> inherits;
    };

    const Theme& theme(const std::string& name);
    Theme readTheme(const std::string& name) const;
    std::optional<std::filesystem::path> findInTheme(const Theme& theme, const std::string& themeName,
                                                     const std::string& icon, int size) const;
    static int distance(const Folder& folder, int size);

    std::vector<std::filesystem::path> baseFolders_;
    std::vector<std::filesystem::path> flatFolders_;
    std::map<std::string, Theme> themes_;
};

} // namespace dorvo
