// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dorvo {

// Checks the file by name and again by descriptor, then gathers its bytes in chunks, giving up the
// partial text on any failure.
std::optional<std::string> readRegularFile(const std::filesystem::path& path, std::size_t maximum) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    // A terminal swapped in after the first check cannot become the controlling one, and programs
    // started meanwhile do not inherit the descriptor.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return std::nullopt;
    }
    // Closes the descriptor on every return below, and if growing the string throws.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // Something else may have taken the name's place between the two looks.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<std::uintmax_t>(info.st_size) > maximum) {
        return std::nullopt;
    }
    std::string text;
    char buffer[65536];
    while (true) {
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return std::nullopt;
        }
        // End of file: an empty file gives an empty string, not an absent one.
        if (count == 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(count));
        // Tested after each append, so the text never exceeds `maximum` by more than one
        // 65536-byte buffer.
        if (text.size() > maximum) {
            return std::nullopt; // it grew while being read
        }
    }
}

} // namespace dorvo
