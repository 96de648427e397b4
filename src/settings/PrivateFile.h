// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace dorvo::SettingsSafety {

// A failed private write. `what()` is the sentence shown to the user.
class FileWriteError : public std::runtime_error {
public:
    enum class Code {
        InvalidFileName, // the destination is not a file path, or the data is too large
        NoPermission,    // the folder cannot be opened or the temporary file cannot be made there
        Unknown,         // writing, syncing or renaming failed
    };

    FileWriteError(Code code, const std::string& message) : std::runtime_error(message), code(code) {}

    Code code;
};

// The POSIX calls the private write makes, replaceable so that tests can make any of them fail. Each follows
// its POSIX contract: -1 (or a short count for write) with errno set on failure.
struct PosixFileCalls {
    std::function<int(const char* path, int flags)> open;
    std::function<int(int dirfd, const char* path, int flags, mode_t mode)> openat;
    std::function<ssize_t(int fd, const void* buffer, std::size_t count)> write;
    std::function<int(int fd)> fsync;
    std::function<int(int fromdirfd, const char* from, int todirfd, const char* to)> renameat;
    std::function<int(int dirfd, const char* path, int flags)> unlinkat;
    std::function<int(int fd)> close;

    // The real system calls.
    static PosixFileCalls system();
};

// The largest buffer writePrivateFile accepts, in bytes.
inline constexpr std::size_t kPrivateFileLimit = 2'000'000;

// Writes `data` to the absolute file path `destination` so that only the owner can read it (0600) and no
// half-written file is ever visible there: a temporary ".dorvo-<UUID>.tmp" in the same folder, written in
// full, synced, then renamed over the destination. On failure the destination keeps its old content, the
// temporary file is removed and FileWriteError is thrown.
void writePrivateFile(std::span<const std::uint8_t> data, std::string_view destination,
                      const PosixFileCalls& calls = PosixFileCalls::system());

} // namespace dorvo::SettingsSafety
