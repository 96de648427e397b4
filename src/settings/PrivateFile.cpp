// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/PrivateFile.h"

#include "settings/Uuid.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dorvo::SettingsSafety {

// Saves a small file by writing a temporary one beside it and renaming that over the destination,
// so a failure before the rename leaves the old contents in place. The system calls come through a
// table of functions, filled here with the real ones, which lets a caller substitute its own.
// Failures surface as FileWriteError: a bad name or too much data before anything is opened,
// missing permission when an open fails, and unknown for later steps.
PosixFileCalls PosixFileCalls::system() {
    PosixFileCalls calls;
    calls.open = [](const char* path, int flags) { return ::open(path, flags); };
    calls.openat = [](int dirfd, const char* path, int flags, mode_t mode) {
        return ::openat(dirfd, path, flags, mode);
    };
    calls.write = [](int fd, const void* buffer, std::size_t count) { return ::write(fd, buffer, count); };
    calls.fsync = [](int fd) { return ::fsync(fd); };
    calls.renameat = [](int fromdirfd, const char* from, int todirfd, const char* to) {
        return ::renameat(fromdirfd, from, todirfd, to);
    };
    calls.unlinkat = [](int dirfd, const char* path, int flags) { return ::unlinkat(dirfd, path, flags); };
    calls.close = [](int fd) { return ::close(fd); };
    return calls;
}

namespace {

std::string quoted(std::string_view text) {
    return "\xE2\x80\x9C" + std::string(text) + "\xE2\x80\x9D";
}

FileWriteError invalidFileName(std::string_view name) {
    return FileWriteError(FileWriteError::Code::InvalidFileName,
                          "The file " + quoted(name) +
                              " couldn\xE2\x80\x99t be saved because the file name is invalid.");
}

FileWriteError noPermission(std::string_view name, std::string_view folder) {
    return FileWriteError(FileWriteError::Code::NoPermission, "You don\xE2\x80\x99t have permission to save the file " +
                                                                  quoted(name) + " in the folder " + quoted(folder) +
                                                                  ".");
}

FileWriteError unknown(std::string_view name) {
    return FileWriteError(FileWriteError::Code::Unknown, "The file " + quoted(name) + " couldn\xE2\x80\x99t be saved.");
}

// Writes every byte, repeating a call that a signal interrupted; false on any other failure or a call that
// writes nothing.
bool writeAll(const PosixFileCalls& calls, int fd, std::span<const std::uint8_t> data) {
    // A call may write fewer bytes than asked, so the loop resumes after those already done. Empty
    // data makes no call and succeeds.
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t written = calls.write(fd, data.data() + done, data.size() - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // Without this check, a call that makes no progress would repeat forever.
        if (written == 0) {
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

void writePrivateFile(std::span<const std::uint8_t> data, std::string_view destination, const PosixFileCalls& calls) {
    std::size_t slash = destination.rfind('/');
    std::string_view name = slash == std::string_view::npos ? destination : destination.substr(slash + 1);
    // A file path is absolute and names a file, not a folder.
    if (destination.empty() || destination.front() != '/' || name.empty() || name == "." || name == ".." ||
        destination.find('\0') != std::string_view::npos || data.size() > kPrivateFileLimit) {
        // Data above the size limit is reported with this same error.
        throw invalidFileName(name);
    }
    // For "/a/b.json" the folder is "/a"; for "/b.json" the slash is at 0, and the folder must be
    // "/" rather than empty.
    std::string folder(slash == 0 ? std::string_view("/") : destination.substr(0, slash));
    std::string fileName(name);

    // The later steps name files relative to this descriptor, so they stay in the same folder even
    // if its path is renamed meanwhile.
    int folderFd = calls.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        throw noPermission(name, folder);
    }
    std::string temporary = ".dorvo-" + Uuid::random().string() + ".tmp";
    // O_EXCL refuses an existing name, so no other file is overwritten, and the mode gives access
    // to the owner only.
    int fileFd = calls.openat(folderFd, temporary.c_str(), O_WRONLY | O_NOFOLLOW | O_CREAT | O_EXCL | O_CLOEXEC,
                              S_IRUSR | S_IWUSR);
    if (fileFd < 0) {
        calls.close(folderFd);
        throw noPermission(name, folder);
    }

    // The order matters: the data is flushed before the rename makes it visible, and a failed step
    // skips the rest.
    bool ok = writeAll(calls, fileFd, data) && calls.fsync(fileFd) == 0 &&
              calls.renameat(folderFd, temporary.c_str(), folderFd, fileName.c_str()) == 0;
    calls.close(fileFd);
    // After a successful rename the temporary name is gone and this removes nothing.
    calls.unlinkat(folderFd, temporary.c_str(), 0);
    calls.close(folderFd);
    // Thrown only after the cleanup, so a failure leaves neither descriptor behind.
    if (!ok) {
        throw unknown(name);
    }
}

} // namespace dorvo::SettingsSafety
