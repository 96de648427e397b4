// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/wayland/PortalRestoreToken.h"

#include "platform/linux/posix/JsonFileDefaults.h"
#include "platform/linux/qt/Logging.h"
#include "settings/PrivateFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dorvo {

// Keeps one short string in a file of its own and hands it back on a later run. The path is
// settled at construction and the content is not cached, so each load reads the disk again. Both
// directions pass through looksLikeToken: save refuses a string that fails it, and load treats a
// file with such content as holding no token. Saving an empty string removes the file.
PortalRestoreToken::PortalRestoreToken(std::filesystem::path file)
    : file_(file.empty() ? defaultFile() : std::move(file)) {}

std::filesystem::path PortalRestoreToken::defaultFile() {
    return JsonFileDefaults::defaultPath() / "portal-restore-token";
}

bool PortalRestoreToken::looksLikeToken(const std::string& token) {
    return !token.empty() && token.size() <= kLongestToken &&
           std::all_of(token.begin(), token.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

std::optional<std::string> PortalRestoreToken::load() const {
    // A symbolic link in the file's place makes the open fail. The fstat below asks about the
    // opened file itself, so the checks and the read concern the same file.
    int fd = ::open(file_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    // Only a file of our own, that no one else can read, is trusted with the grant.
    struct stat info {};
    // One byte more than the longest token: 512 characters and the newline that save() adds fit,
    // while 513 characters without a newline fail the length test.
    std::string token(kLongestToken + 1, '\0');
    ssize_t count = -1;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0) {
        count = ::read(fd, token.data(), token.size());
    }
    ::close(fd);
    if (count <= 0) {
        return std::nullopt;
    }
    token.resize(static_cast<std::size_t>(count));
    while (!token.empty() && token.back() == '\n') {
        token.pop_back();
    }
    if (!looksLikeToken(token)) {
        return std::nullopt;
    }
    return token;
}

bool PortalRestoreToken::save(const std::string& token) const {
    if (token.empty()) {
        forget();
        return true;
    }
    if (!looksLikeToken(token)) {
        return false;
    }
    std::error_code error;
    std::filesystem::path folder = file_.parent_path();
    if (!std::filesystem::exists(folder, error)) {
        // mkdir makes the last folder of the path only; EEXIST means that someone else made it
        // since the check above.
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            qCDebug(lcWayland, "portal pointer: cannot make %s to keep the grant", folder.c_str());
            return false;
        }
    }
    std::string line = token + "\n";
    try {
        SettingsSafety::writePrivateFile(std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()),
                                         file_.string());
    } catch (const SettingsSafety::FileWriteError& failure) {
        qCDebug(lcWayland, "portal pointer: cannot keep the grant: %s", failure.what());
        return false;
    }
    return true;
}

void PortalRestoreToken::forget() const {
    ::unlink(file_.c_str());
}

} // namespace dorvo
