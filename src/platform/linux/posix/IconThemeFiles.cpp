// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/posix/IconThemeFiles.h"

#include "platform/RegularFile.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace dorvo {

namespace {

namespace fs = std::filesystem;

// Finds the file for an icon name by searching a theme, its parents, hicolor and last the flat
// folders. find builds the chain of themes, theme() reads each one once through readTheme and
// keeps it in themes_, and findInTheme picks the folder whose size is nearest by distance. A
// theme's description comes from one index.theme, but its icons are looked up in every base
// folder. Base folders and extensions are tried in list order, so the earlier one wins.
constexpr std::string_view kExtensions[] = {".png", ".svg", ".xpm"};

// stat follows symbolic links, so a link to a file counts as a file and a broken link does not.
bool isRegularFile(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool isFolder(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A name that stays inside the folder it is looked up in.
bool isPlainName(std::string_view name) {
    // Names are joined to folder paths, so a slash or ".." could lead elsewhere. A NUL would end
    // the path early when stat reads it as a C string.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// The whole text must be a number in range: "48" gives 48, while "48px", an empty text or an
// overflow gives the fallback.
int number(std::string_view text, int fallback) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size() ? value : fallback;
}

std::vector<std::string> list(std::string_view text) {
    std::vector<std::string> items;
    std::string item;
    std::istringstream stream{std::string(text)};
    while (std::getline(stream, item, ',')) {
        if (!item.empty()) {
            items.push_back(item);
        }
    }
    return items;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// An empty variable counts as unset. Relative and empty items are dropped, so the result does not
// depend on the working folder.
std::vector<fs::path> pathList(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    std::string text = value != nullptr && value[0] != '\0' ? value : fallback;
    std::vector<fs::path> paths;
    std::string item;
    std::istringstream stream(text);
    while (std::getline(stream, item, ':')) {
        if (!item.empty() && item.front() == '/') {
            paths.emplace_back(item);
        }
    }
    return paths;
}

} // namespace

IconThemeFiles::IconThemeFiles(std::vector<fs::path> baseFolders, std::vector<fs::path> flatFolders)
    : baseFolders_(std::move(baseFolders)), flatFolders_(std::move(flatFolders)) {}

// The user's own folders come before the system's, so a user's icon hides a system icon with the
// same theme, folder and name.
IconThemeFiles IconThemeFiles::forSession() {
    std::vector<fs::path> bases;
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        bases.push_back(fs::path(home) / ".icons");
    }
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/') {
        bases.push_back(fs::path(dataHome) / "icons");
    } else if (home != nullptr && home[0] == '/') {
        bases.push_back(fs::path(home) / ".local" / "share" / "icons");
    }
    for (const auto& folder : pathList("XDG_DATA_DIRS", "/usr/local/share:/usr/share")) {
        bases.push_back(folder / "icons");
    }
    return IconThemeFiles(std::move(bases), {"/usr/share/pixmaps"});
}

IconThemeFiles::Theme IconThemeFiles::readTheme(const std::string& name) const {
    Theme theme;
    std::optional<std::string> index;
    for (const auto& base : baseFolders_) {
        // The first base folder with an index describes the theme, and later ones are not merged
        // in.
        if ((index = readRegularFile(base / name / "index.theme", kMaximumIndexBytes))) {
            break;
        }
    }
    if (!index) {
        // A theme without an index (icons a program put in the user's own hicolor folder): its folders by
        // their names, "<size>x<size>/<context>" and "scalable/<context>".
        std::set<std::string> seen;
        for (const auto& base : baseFolders_) {
            std::error_code error;
            for (fs::directory_iterator sizes(base / name, error), end; !error && sizes != end;
                 sizes.increment(error)) {
                const std::string sizeName = sizes->path().filename().string();
                Folder folder;
                if (sizeName == "scalable") {
                    folder.type = SizeType::scalable;
                    // Lets the folder pass the size check below. For a scalable folder distance
                    // uses the minimum and maximum, so requests from 1 to 512 fit exactly.
                    folder.size = 48;
                    folder.minimum = 1;
                    folder.maximum = 512;
                } else if (auto cross = sizeName.find('x'); cross != std::string::npos) {
                    // "48x48" gives 48. A name with other text before its first x, such as "max",
                    // gives 0 and is skipped.
                    folder.size = number(std::string_view(sizeName).substr(0, cross), 0);
                    folder.type = SizeType::fixed;
                }
                if (folder.size <= 0 || !isFolder(sizes->path())) {
                    continue;
                }
                // A separate error code, so a size folder that cannot be read does not end the
                // outer loop.
                std::error_code inner;
                for (fs::directory_iterator contexts(sizes->path(), inner), last; !inner && contexts != last;
                     contexts.increment(inner)) {
                    Folder each = folder;
                    each.path = sizeName + "/" + contexts->path().filename().string();
                    // findInTheme tries each folder path in every base folder, so a path found
                    // under two of them is listed once.
                    if (isFolder(contexts->path()) && seen.insert(each.path).second) {
                        theme.folders.push_back(each);
                    }
                }
            }
        }
        return theme;
    }

    std::map<std::string, Folder> sections;
    std::vector<std::string> order;
    std::string section;
    std::istringstream stream(*index);
    std::string line;
    while (std::getline(stream, line)) {
        std::string_view text = trimmed(line);
        if (text.empty() || text.front() == '#') {
            continue;
        }
        if (text.front() == '[' && text.back() == ']') {
            section = std::string(text.substr(1, text.size() - 2));
            continue;
        }
        auto equals = text.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        std::string_view key = trimmed(text.substr(0, equals));
        std::string_view value = trimmed(text.substr(equals + 1));
        if (section == "Icon Theme") {
            if (key == "Directories") {
                order = list(value);
            } else if (key == "Inherits") {
                theme.inherits = list(value);
            }
            continue;
        }
        // Creates the section at its first key. Sections are gathered first and matched with
        // Directories after the loop, so their order in the file does not matter.
        Folder& folder = sections[section];
        if (key == "Size") {
            folder.size = number(value, 0);
        } else if (key == "MinSize") {
            // 0 stands for missing or unreadable here and is replaced by the folder's size below.
            folder.minimum = number(value, 0);
        } else if (key == "MaxSize") {
            folder.maximum = number(value, 0);
        } else if (key == "Threshold") {
            folder.threshold = number(value, 2);
        } else if (key == "Scale") {
            folder.scale = number(value, 1);
        } else if (key == "Type") {
            // A value other than Fixed or Scalable counts as threshold.
            folder.type = value == "Fixed"      ? SizeType::fixed
                          : value == "Scalable" ? SizeType::scalable
                                                : SizeType::threshold;
        }
    }
    // The folders follow the order of Directories, which settles ties in findInTheme. A section
    // not listed there is ignored, as is a listed path without a usable size or with a scale other
    // than 1.
    for (const auto& path : order) {
        auto found = sections.find(path);
        if (found == sections.end() || found->second.size <= 0 || found->second.scale != 1) {
            continue;
        }
        Folder folder = found->second;
        folder.path = path;
        if (folder.minimum <= 0) {
            folder.minimum = folder.size;
        }
        if (folder.maximum <= 0) {
            folder.maximum = folder.size;
        }
        theme.folders.push_back(folder);
    }
    return theme;
}

// A name without a theme folder is stored as well, as a theme with no folders, so the disk is not
// searched for it again. The returned reference points into themes_.
const IconThemeFiles::Theme& IconThemeFiles::theme(const std::string& name) {
    auto found = themes_.find(name);
    if (found == themes_.end()) {
        found = themes_.emplace(name, readTheme(name)).first;
    }
    return found->second;
}

// 0 means that the folder suits the size. A fixed folder of 48 is 16 away from 32, and a scalable
// one up to 512 is 88 away from 600. A threshold folder of 48 with threshold 2 and no MinSize or
// MaxSize takes 46 to 50 and is 16 away from 32.
int IconThemeFiles::distance(const Folder& folder, int size) {
    switch (folder.type) {
    case SizeType::fixed:
        return std::abs(folder.size - size);
    case SizeType::scalable:
        return size < folder.minimum ? folder.minimum - size : size > folder.maximum ? size - folder.maximum : 0;
    case SizeType::threshold:
        if (size < folder.size - folder.threshold) {
            return folder.minimum - size;
        }
        if (size > folder.size + folder.threshold) {
            return size - folder.maximum;
        }
        return 0;
    }
    return INT_MAX;
}

std::optional<fs::path> IconThemeFiles::findInTheme(const Theme& theme, const std::string& themeName,
                                                    const std::string& icon, int size) const {
    std::optional<fs::path> closest;
    int closestDistance = INT_MAX;
    for (const auto& folder : theme.folders) {
        // For a threshold folder whose MinSize lies below the requested size the difference can be
        // negative, so its magnitude is compared.
        const int away = std::abs(distance(folder, size));
        // Skips the disk lookups for a folder that cannot improve the result, and lets the first
        // of two equally near folders win.
        if (away >= closestDistance) {
            continue;
        }
        for (const auto& base : baseFolders_) {
            for (auto extension : kExtensions) {
                fs::path candidate = base / themeName / folder.path / (icon + std::string(extension));
                if (isRegularFile(candidate)) {
                    // Nothing can beat an exact fit. For size 32 with the icon in folders of 48,
                    // 24 and 32 in that order, the distances 16 and 8 are remembered in turn and
                    // the third returns at once.
                    if (away == 0) {
                        return candidate;
                    }
                    closest = candidate;
                    closestDistance = away;
                    break;
                }
            }
            // Equal only when this folder has just given a file, as a larger or equal distance was
            // skipped above. Later base folders are then not tried.
            if (closestDistance == away) {
                break;
            }
        }
    }
    return closest;
}

std::optional<fs::path> IconThemeFiles::find(std::string_view name, const std::string& themeName, int size) {
    std::string icon(name);
    for (auto extension : kExtensions) {
        // Only a known extension is removed, so "firefox.png" becomes "firefox" while a dotted
        // name such as "org.gnome.Maps" stays whole. A bare ".png" is kept.
        if (icon.size() > extension.size() &&
            icon.compare(icon.size() - extension.size(), extension.size(), extension.data(), extension.size()) == 0) {
            icon.resize(icon.size() - extension.size());
            break;
        }
    }
    // Refuses absolute paths too, since they contain a slash.
    if (!isPlainName(icon)) {
        return std::nullopt;
    }
    // The theme, the themes it inherits (breadth first, each once), then hicolor.
    std::vector<std::string> chain;
    std::vector<std::string> pending{themeName};
    // The limit covers the themes before hicolor, which is added afterwards in any case.
    while (!pending.empty() && static_cast<int>(chain.size()) < kMaximumThemes) {
        std::string next = pending.front();
        pending.erase(pending.begin());
        // Names from Inherits are checked like the first one, since they become part of a path.
        // Skipping themes already in the chain ends the walk when two themes inherit each other.
        if (!isPlainName(next) || next == "hicolor" || std::find(chain.begin(), chain.end(), next) != chain.end()) {
            continue;
        }
        chain.push_back(next);
        for (const auto& parent : theme(next).inherits) {
            // Added at the end for breadth-first order: if A inherits B and C, and B inherits D,
            // the chain is A, B, C, D, hicolor.
            pending.push_back(parent);
        }
    }
    chain.emplace_back("hicolor");
    for (const auto& each : chain) {
        // Any match in an earlier theme wins, even when a later theme has the exact size.
        if (auto found = findInTheme(theme(each), each, icon, size)) {
            return found;
        }
    }
    // Flat folders have no sizes, so the requested size plays no part here.
    for (const auto& folder : flatFolders_) {
        for (auto extension : kExtensions) {
            fs::path candidate = folder / (icon + std::string(extension));
            if (isRegularFile(candidate)) {
                return candidate;
            }
        }
    }
    return std::nullopt;
}

} // namespace dorvo
