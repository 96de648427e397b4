// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/PrivateFile.h"

#include "support/TempHome.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace dorvo::SettingsSafety {
namespace {

namespace fs = std::filesystem;

// Checks that writePrivateFile replaces a file completely or leaves it as it was, always readable
// by its owner alone. Each test works in its own temporary folder and looks at three things
// afterwards: the content, the permission bits and the list of entries, which would reveal a
// leftover temporary file. Failures are provoked by passing a PosixFileCalls in which one system
// call has been replaced, while the others stay real. failureCode() turns the thrown error into a
// code that can be compared.
std::vector<std::uint8_t> bytes(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as empty text.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

mode_t permissions(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    // The mask drops the file type but keeps the set-id and sticky bits, so a stray one would show
    // up in a comparison with 0600. If stat fails, the zeroed struct gives 0, which does not match
    // either.
    return info.st_mode & 07777;
}

class PrivateFileTest : public ::testing::Test {
protected:
    // The folder's entries, to show that no temporary file is left behind.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            names.push_back(entry.path().filename().string());
        }
        // Directory iteration has no defined order, so sorting makes the list comparable.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Runs a write that is expected to fail and returns its code, checking on the way that the
    // error carries a message. Exceptions of another type pass through and fail the test.
    FileWriteError::Code failureCode(const std::vector<std::uint8_t>& data, const std::string& destination,
                                     const PosixFileCalls& calls = PosixFileCalls::system()) {
        try {
            writePrivateFile(data, destination, calls);
        } catch (const FileWriteError& error) {
            EXPECT_FALSE(std::string(error.what()).empty());
            return error.code;
        }
        // Unknown is also a code that some cases expect, so this recorded failure is what exposes
        // a write that wrongly succeeded.
        ADD_FAILURE() << "no error for " << destination;
        return FileWriteError::Code::Unknown;
    }

    // Must stay declared before `destination`, whose initialiser uses it.
    testing::TempDir dir;
    fs::path destination = dir.path() / "Dorvo-settings.json";
};

TEST_F(PrivateFileTest, WritesOwnerOnlyFile) {
    writePrivateFile(bytes("{\"format\" : 1}"), destination.string());
    EXPECT_EQ(readFile(destination), "{\"format\" : 1}");
    EXPECT_EQ(permissions(destination), 0600u);
    EXPECT_EQ(entries(), std::vector<std::string>{"Dorvo-settings.json"});
}

TEST_F(PrivateFileTest, ReplacesAFileOthersCouldRead) {
    writePrivateFile(bytes("first"), destination.string());
    // The old file is opened up to other users, so 0600 afterwards shows that the mode is not
    // taken over from the file being replaced.
    fs::permissions(destination, fs::perms(0644));
    writePrivateFile(bytes("second"), destination.string());
    EXPECT_EQ(readFile(destination), "second");
    EXPECT_EQ(permissions(destination), 0600u);
}

TEST_F(PrivateFileTest, AcceptsAnEmptyBufferAndTheLimit) {
    writePrivateFile({}, destination.string());
    EXPECT_EQ(readFile(destination), "");
    // The limit is inclusive: exactly this many bytes are written, and one more is refused.
    std::vector<std::uint8_t> limit(kPrivateFileLimit, 'x');
    writePrivateFile(limit, destination.string());
    EXPECT_EQ(fs::file_size(destination), kPrivateFileLimit);
}

TEST_F(PrivateFileTest, RefusesDestinationsThatAreNotFiles) {
    // These are an empty path, a relative one, and three that end in a slash, "." or "..", so none
    // of them ends in a usable file name.
    const std::string cases[] = {"", "relative.json", (dir.path() / "").string(), (dir.path() / ".").string(),
                                 (dir.path() / "..").string()};
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(failureCode(bytes("x"), path), FileWriteError::Code::InvalidFileName);
    }
    // Too much data is reported with the same code as a bad name.
    std::vector<std::uint8_t> tooLarge(kPrivateFileLimit + 1, 'x');
    EXPECT_EQ(failureCode(tooLarge, destination.string()), FileWriteError::Code::InvalidFileName);
    // Refusal comes without leaving anything in the folder, not even a temporary file.
    EXPECT_TRUE(entries().empty());
}

TEST_F(PrivateFileTest, MissingFolderIsNoPermission) {
    // A folder that does not exist gets the same code as one that denies access.
    EXPECT_EQ(failureCode(bytes("x"), (dir.path() / "missing" / "out.json").string()),
              FileWriteError::Code::NoPermission);
}

// The real calls, with one of them replaced, counting what reached the system.
struct Injection {
    std::string name;
    // Changes the calls it is given. The counter belongs to the running test, so a replacement may
    // hold a reference to it for the length of the write.
    std::function<void(PosixFileCalls&, int& calls)> inject;
    std::optional<FileWriteError::Code> failure; // absent: the write still succeeds
};

class PrivateFileInjectionTest : public PrivateFileTest, public ::testing::WithParamInterface<Injection> {};

TEST_P(PrivateFileInjectionTest, DestinationIsAllOrNothing) {
    writePrivateFile(bytes("old content"), destination.string());
    // This is a copy, so the replaced call affects only this test.
    PosixFileCalls calls = PosixFileCalls::system();
    int count = 0;
    GetParam().inject(calls, count);

    const std::string content = "new content that is long enough to be written in pieces";
    if (GetParam().failure) {
        EXPECT_EQ(failureCode(bytes(content), destination.string(), calls), *GetParam().failure);
        EXPECT_EQ(readFile(destination), "old content");
    } else {
        writePrivateFile(bytes(content), destination.string(), calls);
        EXPECT_EQ(readFile(destination), content);
    }
    // Holds for both outcomes: a failed write leaves the old file's mode alone and removes its
    // temporary file.
    EXPECT_EQ(permissions(destination), 0600u);
    EXPECT_EQ(entries(), std::vector<std::string>{"Dorvo-settings.json"});
}

// Gives the replacements their own copy of the real call. Forwarding through c.write would not
// work, since by then it holds the replacement itself.
decltype(PosixFileCalls::write) realWrite() {
    return PosixFileCalls::system().write;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, PrivateFileInjectionTest,
    ::testing::Values(
        Injection{"InterruptedWriteIsRepeated",
                  [](PosixFileCalls& c, int& n) {
                      c.write = [&n, real = realWrite()](int fd, const void* b, std::size_t size) -> ssize_t {
                          // Calls 1 and 2 are interrupted before writing anything, and the third
                          // goes through.
                          if (n++ < 2) {
                              errno = EINTR;
                              return -1;
                          }
                          return real(fd, b, size);
                      };
                  },
                  std::nullopt},
        Injection{"ShortWritesContinue",
                  [](PosixFileCalls& c, int&) {
                      c.write = [real = realWrite()](int fd, const void* b, std::size_t size) {
                          // The 55 bytes of content need eight calls, seven of 7 bytes and a last
                          // one of 6, so the writer has to advance by the returned count.
                          return real(fd, b, std::min<std::size_t>(size, 7));
                      };
                  },
                  std::nullopt},
        Injection{"WriteError",
                  [](PosixFileCalls& c, int&) {
                      c.write = [](int, const void*, std::size_t) -> ssize_t {
                          errno = EIO;
                          return -1;
                      };
                  },
                  FileWriteError::Code::Unknown},
        Injection{"WriteOfNothing",
                  [](PosixFileCalls& c, int&) { c.write = [](int, const void*, std::size_t) { return ssize_t{0}; }; },
                  FileWriteError::Code::Unknown},
        Injection{"ErrorAfterAShortWrite",
                  [](PosixFileCalls& c, int& n) {
                      c.write = [&n, real = realWrite()](int fd, const void* b, std::size_t size) -> ssize_t {
                          if (n++ == 0) {
                              // Five bytes reach the temporary file before the disk appears full.
                              // The old content must survive that partial write.
                              return real(fd, b, std::min<std::size_t>(size, 5));
                          }
                          errno = ENOSPC;
                          return -1;
                      };
                  },
                  FileWriteError::Code::Unknown},
        Injection{"FsyncFails",
                  [](PosixFileCalls& c, int&) {
                      // All bytes have been accepted by now, but without a successful fsync they
                      // may not be on disk, so the old file must not be replaced.
                      c.fsync = [](int) {
                          errno = EIO;
                          return -1;
                      };
                  },
                  FileWriteError::Code::Unknown},
        Injection{"RenameFails",
                  [](PosixFileCalls& c, int&) {
                      // Fails at the last step, when the temporary file is already complete and
                      // still has to be removed.
                      c.renameat = [](int, const char*, int, const char*) {
                          errno = EXDEV;
                          return -1;
                      };
                  },
                  FileWriteError::Code::Unknown},
        Injection{"TemporaryFileCannotBeCreated",
                  [](PosixFileCalls& c, int&) {
                      c.openat = [](int, const char*, int, mode_t) {
                          errno = EACCES;
                          return -1;
                      };
                  },
                  FileWriteError::Code::NoPermission}),
    [](const auto& info) { return info.param.name; });

TEST_F(PrivateFileTest, CreatesTheTemporaryFileSafely) {
    PosixFileCalls calls = PosixFileCalls::system();
    std::string temporary;
    int flags = 0;
    mode_t mode = 0;
    auto realOpenat = calls.openat;
    // Records the arguments and then makes the real call, so the write itself runs normally.
    calls.openat = [&](int dirfd, const char* path, int f, mode_t m) {
        temporary = path;
        flags = f;
        mode = m;
        return realOpenat(dirfd, path, f, m);
    };
    writePrivateFile(bytes("x"), destination.string(), calls);
    // The prefix takes 7 characters and the ending 4, which leaves 36 between them and puts the
    // ending at position 43.
    EXPECT_EQ(temporary.size(), 47u);
    EXPECT_EQ(temporary.rfind(".dorvo-", 0), 0u);
    EXPECT_EQ(temporary.substr(43), ".tmp");
    // O_EXCL fails if the name already exists and O_NOFOLLOW if it is a symbolic link, so the data
    // goes only into a file created by this call. O_CLOEXEC keeps the descriptor out of programs
    // started meanwhile.
    for (int bit : {O_WRONLY, O_NOFOLLOW, O_CREAT, O_EXCL, O_CLOEXEC}) {
        EXPECT_EQ(flags & bit, bit);
    }
    // The mode is set at creation, so there is no moment when other users could open the file. A
    // umask can only remove bits from it.
    EXPECT_EQ(mode, 0600u);
}

} // namespace
} // namespace dorvo::SettingsSafety
