// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/posix/DesktopEntries.h"

#include "platform/RegularFile.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <system_error>

namespace dorvo {
namespace {

namespace fs = std::filesystem;

// Finds installed applications by walking the application folders, choosing one file for each
// desktop-file ID and turning that file's text into an entry. The order of the folders from
// xdgApplicationFolders decides which file wins. installedApplications collects paths by ID first
// and then reads the winners through readDesktopEntry, which hands the text to parseDesktopEntry.
// No state is kept between calls: messagesLocale and xdgApplicationFolders read the environment,
// and the other functions take the locale and folders as arguments.
constexpr std::string_view kGroup = "[Desktop Entry]";
constexpr std::string_view kSuffix = ".desktop";
constexpr std::size_t kMaximumIdBytes = 255;

// The result points into the same buffer as the argument. Dropping '\r' lets lines that end in
// CRLF parse like plain ones, since parseDesktopEntry splits at '\n' alone.
std::string_view trim(std::string_view text) {
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF) without NUL.
bool validUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte == 0) {
            return false;
        }
        if (byte < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t value = 0;
        if ((byte & 0xE0) == 0xC0) {
            length = 2;
            value = byte & 0x1F;
        } else if ((byte & 0xF0) == 0xE0) {
            length = 3;
            value = byte & 0x0F;
        } else if ((byte & 0xF8) == 0xF0) {
            length = 4;
            value = byte & 0x07;
        } else {
            return false;
        }
        // Checked before the loop reads ahead, so a sequence cut off by the end of the text is
        // refused and text[i + k] stays in range.
        if (i + length > text.size()) {
            return false;
        }
        // Each continuation byte adds six bits: E2 82 AC starts with value 2, becomes 0x82 and
        // ends as 0x20AC.
        for (std::size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            value = (value << 6) | (next & 0x3F);
        }
        // Indexed by sequence length, the smallest value that needs that many bytes. C0 80 decodes
        // to 0, which is below 0x80, and is refused as overlong.
        constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

// Decodes the escapes of a string value; a backslash before anything else is kept as it is.
std::string unescape(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A lone backslash at the end has no partner to read and is copied as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[i + 1]) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            out += '\\';
            out += value[i + 1];
            break;
        }
        // Steps over the second character of the pair, so an escaped backslash followed by n gives
        // a backslash and the letter n, not a newline.
        ++i;
    }
    return out;
}

// Gets the part of a key before any '[', so Name[de] is judged by Name. A line that starts with
// '=' has an empty key and fails.
bool validKey(std::string_view key) {
    return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

// The match is exact and case-sensitive: "True" and "yes" count as false.
bool isTrue(std::string_view value) {
    return value == "true" || value == "1";
}

// The locale names to try for localised keys, best first: lang_COUNTRY@MODIFIER, lang_COUNTRY, lang@MODIFIER,
// lang (the encoding is dropped). None for the C and POSIX locales.
std::vector<std::string> localeCandidates(std::string_view locale) {
    std::string_view modifier;
    // The modifier is cut off first and keeps its '@', so it can be appended as it stands.
    // de_DE.UTF-8@euro splits into @euro and de_DE.UTF-8, which the next step shortens to de_DE.
    if (auto at = locale.find('@'); at != std::string_view::npos) {
        modifier = locale.substr(at);
        locale = locale.substr(0, at);
    }
    if (auto dot = locale.find('.'); dot != std::string_view::npos) {
        locale = locale.substr(0, dot);
    }
    // Tested after the encoding is gone, so C.UTF-8 counts as C.
    if (locale.empty() || locale == "C" || locale == "POSIX") {
        return {};
    }
    std::string_view lang = locale.substr(0, locale.find('_'));
    std::vector<std::string> candidates;
    // Skips repeats: for plain "de" the full locale and the language are the same, and the list
    // holds it once.
    auto add = [&](std::string value) {
        if (std::find(candidates.begin(), candidates.end(), value) == candidates.end()) {
            candidates.push_back(std::move(value));
        }
    };
    if (!modifier.empty()) {
        add(std::string(locale) + std::string(modifier));
    }
    add(std::string(locale));
    if (!modifier.empty()) {
        add(std::string(lang) + std::string(modifier));
    }
    add(std::string(lang));
    return candidates;
}

} // namespace

// Collects the group's keys in one pass and picks the fields afterwards, because the choice among
// the Name[...] keys follows the locale's order, not the file's. A malformed line is skipped
// without failing the entry.
std::optional<DesktopEntry> parseDesktopEntry(std::string_view text, std::string_view locale) {
    // The keys of the first [Desktop Entry] group; the first occurrence of a key wins.
    std::map<std::string, std::string, std::less<>> values;
    bool inGroup = false;
    bool seenGroup = false;
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = trim(text.substr(0, end));
        // Moves on before any continue below, so each pass shortens the text and the loop ends,
        // also when the last line has no newline.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            // The next header of any kind ends the group, so keys of later groups cannot reach the
            // map.
            if (inGroup) {
                break;
            }
            inGroup = !seenGroup && line == kGroup;
            seenGroup = seenGroup || inGroup;
            continue;
        }
        if (!inGroup) {
            continue;
        }
        auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        std::string_view key = trim(line.substr(0, equals));
        std::string_view value = trim(line.substr(equals + 1));
        std::string_view baseKey = key.substr(0, key.find('['));
        // Checked before decoding, which is enough because unescape adds ASCII characters alone. A
        // refused line is not stored, so a later valid line with the same key can still count.
        if (!validKey(baseKey) || !validUtf8(key) || !validUtf8(value)) {
            continue;
        }
        if (baseKey.size() != key.size() && key.back() != ']') {
            continue;
        }
        values.emplace(std::string(key), unescape(value));
    }
    if (!seenGroup) {
        return std::nullopt;
    }

    auto value = [&](std::string_view key) -> const std::string* {
        auto found = values.find(key);
        return found == values.end() ? nullptr : &found->second;
    };
    const std::string* type = value("Type");
    const std::string* name = value("Name");
    // An empty Type= is refused like a missing one, but an empty Name= passes.
    if (type == nullptr || type->empty() || name == nullptr) {
        return std::nullopt;
    }
    DesktopEntry entry;
    entry.type = *type;
    entry.name = *name;
    for (const auto& candidate : localeCandidates(locale)) {
        if (const std::string* localised = value("Name[" + candidate + "]")) {
            entry.name = *localised;
            break;
        }
    }
    auto copy = [&](std::string_view key, std::string& field) {
        if (const std::string* found = value(key)) {
            field = *found;
        }
    };
    copy("Exec", entry.exec);
    copy("Icon", entry.icon);
    copy("StartupWMClass", entry.startupWMClass);
    // The fallback applies to a missing key alone. A key that is present with a value other than
    // true or 1 gives false, so X-GNOME-Autostart-enabled=no overrides the default of true.
    auto flag = [&](std::string_view key, bool fallback) {
        const std::string* found = value(key);
        return found == nullptr ? fallback : isTrue(*found);
    };
    entry.hidden = flag("Hidden", false);
    entry.noDisplay = flag("NoDisplay", false);
    entry.autostartEnabled = flag("X-GNOME-Autostart-enabled", true);
    return entry;
}

std::string messagesLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return {};
}

std::string execBasename(std::string_view exec) {
    // Splits the command line into words, honouring double quotes and backslash escapes inside them.
    std::size_t i = 0;
    // The cursor i is shared between calls, so each call goes on where the last one stopped. An
    // empty quoted word comes back as an empty string, while nullopt means the end of the line.
    auto nextWord = [&]() -> std::optional<std::string> {
        while (i < exec.size() && (exec[i] == ' ' || exec[i] == '\t')) {
            ++i;
        }
        if (i == exec.size()) {
            return std::nullopt;
        }
        std::string word;
        bool quoted = false;
        for (; i < exec.size(); ++i) {
            char c = exec[i];
            if (quoted && c == '\\' && i + 1 < exec.size()) {
                word += exec[++i];
            } else if (c == '"') {
                quoted = !quoted;
            } else if (!quoted && (c == ' ' || c == '\t')) {
                break;
            } else {
                word += c;
            }
        }
        return word;
    };
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole word is kept.
    auto basename = [](const std::string& word) { return word.substr(word.find_last_of('/') + 1); };

    auto word = nextWord();
    // Compared without its folder, so /usr/bin/env is recognised too. For env LANG=C /opt/run %u
    // the loop drops LANG=C and stops at /opt/run, which gives "run".
    if (word && basename(*word) == "env") {
        do {
            word = nextWord();
        } while (word && word->find('=') != std::string::npos);
    }
    return word ? basename(*word) : std::string{};
}

std::string appIdentifierForDesktopId(std::string_view desktopId) {
    // The ID must be longer than the suffix, so a bare ".desktop" is not cut to nothing; the
    // rewriting below turns it into "desktop.-desktop".
    if (desktopId.size() > kSuffix.size() && desktopId.substr(desktopId.size() - kSuffix.size()) == kSuffix) {
        desktopId.remove_suffix(kSuffix.size());
    }
    auto allowed = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    };
    bool reverseDns = !desktopId.empty() && desktopId.size() <= kMaximumIdBytes &&
                      desktopId.find('.') != std::string_view::npos && desktopId.front() != '.' &&
                      desktopId.back() != '.' && desktopId.find("..") == std::string_view::npos &&
                      std::all_of(desktopId.begin(), desktopId.end(), allowed);
    if (reverseDns) {
        return std::string(desktopId);
    }

    constexpr std::string_view kPrefix = "desktop.";
    std::string id(kPrefix);
    bool previousNonAscii = false;
    for (char c : desktopId) {
        auto byte = static_cast<unsigned char>(c);
        bool continuation = (byte & 0xC0) == 0x80;
        // A character of several bytes gives one '-': for the bytes C3 A9 the first is replaced
        // and the second skipped. A continuation byte that follows ASCII gets its own '-'.
        if (continuation && previousNonAscii) {
            continue; // the rest of a character already replaced
        }
        previousNonAscii = byte >= 0x80;
        // A "." may not follow another "." (the prefix ends in one) nor end the identifier.
        if (c == '.' && id.back() == '.') {
            id += '-';
        } else {
            id += allowed(c) ? c : '-';
        }
    }
    // Cut before the check for a final '.', because the cut itself can leave one at the end.
    if (id.size() > kMaximumIdBytes) {
        id.resize(kMaximumIdBytes);
    }
    // Tested before the final '.', since the bare prefix ends in one and would otherwise become
    // "desktop-".
    if (id.size() == kPrefix.size()) {
        id += '-'; // an empty ID
    } else if (id.back() == '.') {
        id.back() = '-';
    }
    return id;
}

std::vector<fs::path> xdgApplicationFolders() {
    std::vector<fs::path> folders;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // An empty or relative value fails is_absolute and falls through to HOME.
    if (dataHome != nullptr && fs::path(dataHome).is_absolute()) {
        folders.push_back(fs::path(dataHome) / "applications");
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        folders.push_back(fs::path(home) / ".local/share/applications");
    }
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::string_view dirs = dataDirs != nullptr && *dataDirs != '\0' ? dataDirs : "/usr/local/share:/usr/share";
    while (!dirs.empty()) {
        auto colon = dirs.find(':');
        fs::path dir(dirs.substr(0, colon));
        dirs = colon == std::string_view::npos ? std::string_view{} : dirs.substr(colon + 1);
        // Empty items, as between two colons, are not absolute and drop out here too.
        if (dir.is_absolute()) {
            folders.push_back(dir / "applications");
        }
    }
    return folders;
}

std::optional<DesktopEntry> readDesktopEntry(const fs::path& file, std::string_view locale) {
    // Only a regular file: a FIFO named like an entry must not hang the listing.
    auto text = readRegularFile(file, kMaximumDesktopEntryBytes);
    if (!text) {
        return std::nullopt;
    }
    return parseDesktopEntry(*text, locale);
}

// Compares the paths as text without touching the disk, so symbolic links are not resolved and the
// file need not exist.
std::optional<std::string> desktopIdUnder(const fs::path& folder, const fs::path& file) {
    fs::path relative = file.lexically_normal().lexically_relative(folder.lexically_normal());
    // A file outside the folder gives a path that starts with "..", and paths that cannot be
    // related give an empty one.
    if (relative.empty() || relative.is_absolute() || *relative.begin() == "..") {
        return std::nullopt;
    }
    std::string id = relative.generic_string();
    if (id.size() <= kSuffix.size() || id.substr(id.size() - kSuffix.size()) != kSuffix) {
        return std::nullopt;
    }
    std::replace(id.begin(), id.end(), '/', '-');
    return id;
}

// The first pass settles which path owns each ID, the second reads the files. Filtering in the
// first pass would let a system entry reappear behind a user's Hidden=true copy. A winner that
// cannot be parsed also drops its ID, with no fallback to a later folder.
std::vector<InstalledApp> installedApplications(const std::vector<fs::path>& folders, std::string_view locale) {
    // Desktop-file ID -> the winning file (the first folder that has the ID).
    std::map<std::string, fs::path> winners;
    for (const auto& folder : folders) {
        std::map<std::string, fs::path> here;
        std::error_code error;
        auto options = fs::directory_options::skip_permission_denied;
        // With the error_code forms a missing folder skips the loop, and a failure while advancing
        // ends it but keeps the IDs found so far.
        for (fs::recursive_directory_iterator it(folder, options, error), end; !error && it != end;
             it.increment(error)) {
            // Entries directly in the folder have depth 0. A folder at depth 9 is looked at but
            // not entered. This has to come before increment, which does the descending.
            if (it.depth() > 8) {
                it.disable_recursion_pending();
            }
            if (auto id = desktopIdUnder(folder, it->path())) {
                here.emplace(std::move(*id), it->path());
            }
        }
        for (auto& [id, path] : here) {
            winners.emplace(id, std::move(path));
        }
    }

    std::vector<InstalledApp> apps;
    // The map iterates in key order, which gives the sorted result.
    for (const auto& [id, path] : winners) {
        auto entry = readDesktopEntry(path, locale);
        if (!entry || entry->hidden || entry->type != "Application") {
            continue;
        }
        apps.push_back(InstalledApp{
            .desktopId = id,
            .appId = appIdentifierForDesktopId(id),
            .name = entry->name,
            .icon = entry->icon,
            .path = path,
            .exec = entry->exec,
            .startupWMClass = entry->startupWMClass,
            .hidden = false,
            .noDisplay = entry->noDisplay,
        });
    }
    return apps;
}

} // namespace dorvo
