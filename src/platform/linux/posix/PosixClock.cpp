// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/posix/PosixClock.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string_view>
#include <system_error>

namespace dorvo {

namespace {

// A zone name is a relative path of letters, digits and "/_-+" ("America/Argentina/Buenos_Aires",
// "Etc/GMT+5"); anything else (a POSIX rule such as "EST5EDT,M3.2.0", a path, "..") is not one.
bool isZoneName(std::string_view name) {
    // An empty name is refused, so callers can use an empty string to mean that no zone was found.
    if (name.empty() || name.size() > 128 || name.front() == '/' || name.find("..") != std::string_view::npos) {
        return false;
    }
    for (char c : name) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '_' ||
                  c == '-' || c == '+';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// "…/zoneinfo/Europe/Berlin" -> "Europe/Berlin" (also for "…/zoneinfo/posix/…" and "right/…").
std::string zoneFromZoneinfoPath(const std::string& target) {
    static constexpr std::string_view marker = "zoneinfo/";
    // The last marker counts, so a folder of the same name earlier in the path does no harm.
    // "/usr/share/zoneinfo/posix/Europe/Berlin" leaves "posix/Europe/Berlin", and the loop then
    // drops "posix/".
    auto at = target.rfind(marker);
    if (at == std::string::npos) {
        return {};
    }
    std::string name = target.substr(at + marker.size());
    for (std::string_view prefix : {"posix/", "right/"}) {
        if (name.starts_with(prefix)) {
            name.erase(0, prefix.size());
        }
    }
    return isZoneName(name) ? name : std::string{};
}

} // namespace

PosixClock::PosixClock(std::filesystem::path localtime, std::filesystem::path timezoneFile)
    : localtime_(std::move(localtime)), timezoneFile_(std::move(timezoneFile)) {}

Date PosixClock::now() const {
    return std::chrono::system_clock::now();
}

double PosixClock::uptime() const {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Joins both parts into seconds: 2 s and 500000000 ns give 2.5.
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::string PosixClock::timeZoneName() const {
    // An empty TZ is treated like an unset one, and the system's files decide.
    if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0') {
        std::string_view name = tz;
        if (name.front() == ':') {
            name.remove_prefix(1);
        }
        // A lone ":" leaves an empty name here, which fails this test and the next and falls
        // through to the link.
        if (isZoneName(name)) {
            return std::string(name);
        }
        // An absolute path counts only if a zone can be read out of it; other values fall through
        // too.
        if (name.starts_with('/')) {
            if (std::string zone = zoneFromZoneinfoPath(std::string(name)); !zone.empty()) {
                return zone;
            }
        }
    }
    std::error_code error;
    // Gives the link's text without resolving it. A relative target such as
    // "../usr/share/zoneinfo/Europe/Berlin" works, as only the part after the marker is used. A
    // regular file sets error.
    std::filesystem::path target = std::filesystem::read_symlink(localtime_, error);
    if (!error) {
        if (std::string zone = zoneFromZoneinfoPath(target.string()); !zone.empty()) {
            return zone;
        }
    }
    std::ifstream file(timezoneFile_);
    std::string line;
    if (file && std::getline(file, line)) {
        // getline has removed the line feed; trailing blanks or a carriage return would make
        // isZoneName refuse the name.
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t')) {
            line.pop_back();
        }
        if (isZoneName(line)) {
            return line;
        }
    }
    return "UTC";
}

} // namespace dorvo
