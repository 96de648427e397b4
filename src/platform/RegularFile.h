// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace dorvo {

// The whole content of `path` when it is a regular file of at most `maximum` bytes; absent otherwise (missing,
// unreadable, too large, or a FIFO, socket, device or folder). The type is checked before the file is opened
// and again on the open file, which is opened without blocking: a FIFO in a file's place never hangs the
// caller. Symbolic links are followed. Plain POSIX; any thread.
std::optional<std::string> readRegularFile(const std::filesystem::path& path, std::size_t maximum);

} // namespace dorvo
