// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/posix/CgroupApps.h"

#include "base/HexDigit.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <system_error>

namespace dorvo {
namespace {

namespace fs = std::filesystem;

// Works out which desktop application a process belongs to from the systemd unit names in its
// cgroup path. `scanCgroupApps` visits the numeric directories under the proc root and
// `desktopIdOfProcess` loads each one's cgroup text. `desktopIdFromCgroup` then picks the path,
// searches its components from the innermost outwards and decodes the ID. The parsing helpers hand
// on views into that text, so it must outlive them; `unescapeUnitName` makes the first copy. A
// process that yields no ID is left out of the scan.
constexpr std::size_t kMaximumCgroupBytes = 64 * 1024;

bool endsWith(std::string_view text, std::string_view suffix) {
    // The length is compared first because the unsigned subtraction would wrap for a text shorter
    // than the suffix.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The result has at least one part: empty text gives one empty part, and neighbouring separators
// give empty parts between them. Callers rely on this when they use `parts[0]` or `back()`.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(at + 1);
    }
}

std::string_view join(std::string_view whole, const std::vector<std::string_view>& parts, std::size_t first,
                      std::size_t last) {
    // The parts are views into `whole`, so the joined text is the span from the first to the last.
    const char* begin = parts[first].data();
    // Needs `first` <= `last`, both in range. The separators between the parts stay in the result,
    // and nothing is copied.
    const char* end = parts[last].data() + parts[last].size();
    return whole.substr(static_cast<std::size_t>(begin - whole.data()), static_cast<std::size_t>(end - begin));
}

// Undoes systemd's unit-name escaping (\xHH); absent when the result holds a control character or "/",
// which no desktop-file ID does.
std::optional<std::string> unescapeUnitName(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // All four characters must be there: "\x2d" gives 2 * 16 + 13 = 45, a "-". An incomplete
        // escape is copied as it stands.
        if (c == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && hexDigitValue(text[i + 2]) >= 0 &&
            hexDigitValue(text[i + 3]) >= 0) {
            c = static_cast<char>(hexDigitValue(text[i + 2]) * 16 + hexDigitValue(text[i + 3]));
            i += 3;
        }
        // Tested after decoding, so an escaped "/" is refused as well. The cast keeps UTF-8 bytes
        // from counting as negative, and so as below 0x20, where char is signed.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '/') {
            return std::nullopt;
        }
        out += c;
    }
    return out;
}

// The escaped desktop-file ID in one unit name, or empty when the unit is not an app's.
std::string_view escapedIdOfUnit(std::string_view unit) {
    constexpr std::string_view kPrefix = "app-";
    if (unit.substr(0, kPrefix.size()) != kPrefix) {
        return {};
    }
    if (endsWith(unit, ".scope")) {
        // app-[<launcher>-]<id>-<random>.scope
        std::string_view body = unit.substr(kPrefix.size(), unit.size() - kPrefix.size() - 6);
        // "app-gnome-org.example.App-123.scope" splits into "gnome", "org.example.App" and "123".
        // The last part is the random one and has to be non-empty.
        auto parts = split(body, '-');
        if (parts.size() < 2 || parts.back().empty()) {
            return {};
        }
        // Two parts mean there is no launcher; with more, the first is taken as the launcher and
        // the last is dropped.
        return parts.size() == 2 ? parts[0] : join(body, parts, 1, parts.size() - 2);
    }
    if (endsWith(unit, ".service")) {
        // app-[<launcher>-]<id>[@<instance>].service
        std::string_view body = unit.substr(kPrefix.size(), unit.size() - kPrefix.size() - 8);
        // The instance goes before the split, so a "-" inside it cannot be taken for a separator.
        body = body.substr(0, body.find('@'));
        auto parts = split(body, '-');
        // A service has no random part, so everything after the launcher belongs to the ID.
        return parts.size() == 1 ? parts[0] : join(body, parts, 1, parts.size() - 1);
    }
    return {};
}

// The cgroup path of the process: the unified hierarchy's ("0::<path>"), else systemd's own v1 hierarchy's.
std::string_view cgroupPath(std::string_view text) {
    std::string_view fallback;
    for (std::string_view line : split(text, '\n')) {
        // Just the first two colons separate fields; a colon further on stays part of the path.
        auto first = line.find(':');
        auto second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) {
            continue;
        }
        std::string_view hierarchy = line.substr(0, first);
        std::string_view controllers = line.substr(first + 1, second - first - 1);
        std::string_view path = line.substr(second + 1);
        if (hierarchy == "0" && controllers.empty()) {
            return path;
        }
        // Only remembered, because the unified line may still follow and takes precedence.
        if (controllers == "name=systemd" && fallback.empty()) {
            fallback = path;
        }
    }
    return fallback;
}

std::optional<std::string> readSmallFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // Files under /proc do not report a useful size, so a full buffer is offered and then cut to
    // what was read. Text beyond the limit is ignored.
    std::string text(kMaximumCgroupBytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

} // namespace

std::optional<std::string> desktopIdFromCgroup(std::string_view procCgroupText) {
    auto components = split(cgroupPath(procCgroupText), '/');
    // The innermost app unit counts: an app may make sub-groups inside its own unit.
    for (auto it = components.rbegin(); it != components.rend(); ++it) {
        std::string_view escaped = escapedIdOfUnit(*it);
        if (escaped.empty()) {
            continue;
        }
        auto id = unescapeUnitName(escaped);
        // An app unit whose name does not decode ends the search, so the process is not credited
        // to an outer unit.
        if (!id || id->empty()) {
            return std::nullopt;
        }
        return id;
    }
    return std::nullopt;
}

std::optional<std::string> desktopIdOfProcess(const fs::path& procRoot, int pid) {
    // A process can exit between the listing and this read; it then simply has no ID.
    auto text = readSmallFile(procRoot / std::to_string(pid) / "cgroup");
    return text ? desktopIdFromCgroup(*text) : std::nullopt;
}

std::vector<CgroupApp> scanCgroupApps(const fs::path& procRoot) {
    std::vector<CgroupApp> apps;
    std::error_code error;
    // The error-code overloads avoid exceptions; when the listing fails part-way, the apps found
    // so far are still returned.
    for (fs::directory_iterator it(procRoot, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        int pid = 0;
        auto [rest, status] = std::from_chars(name.data(), name.data() + name.size(), pid);
        // The whole name has to be a positive number that fits an int: "self", "12ab" and "0" are
        // all passed over.
        if (status != std::errc() || rest != name.data() + name.size() || pid <= 0) {
            continue;
        }
        if (auto id = desktopIdOfProcess(procRoot, pid)) {
            apps.push_back(CgroupApp{pid, std::move(*id)});
        }
    }
    // Directory order is unspecified; sorting by pid makes the result predictable.
    std::sort(apps.begin(), apps.end(), [](const CgroupApp& a, const CgroupApp& b) { return a.pid < b.pid; });
    return apps;
}

} // namespace dorvo
