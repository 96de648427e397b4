// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/posix/JsonFileDefaults.h"

#include "platform/linux/posix/StoreFileFormat.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <pwd.h>
#include <random>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace dorvo {

namespace {

using StoreFileFormat::ValueMap;

// The temporary files and the damaged copies take this name as their prefix, so they sit beside
// the store and are recognisable as its siblings.
constexpr std::string_view kFileName = "defaults.json";

// How often a call interrupted by a signal is made again before the interruption counts as a read error.
constexpr int kInterruptedAttempts = 3;

// Decides what load() does next: missing and read lead to normal saving, unread forbids saving
// until a later read succeeds, and damaged demands that the file be moved aside before the first
// save.
enum class ReadResult { missing, read, unread, damaged };

struct ReadOutcome {
    ReadResult result;
    std::string reason; // why the file was not read, for the message
};

// A call that failed says nothing about the file's bytes (no permission, a stale or slow network mount, an I/O
// error, no file descriptors left): the file is left for a later read, never taken for damaged.
ReadOutcome failure(int error) {
    return {ReadResult::unread, std::strerror(error)};
}

// Repeats a call only while it fails with EINTR, and hands back the last result with errno
// untouched. The first call counts as an attempt, so with a limit of 3 there are at most two
// repeats; a third interruption reaches the caller as an ordinary failure.
template <class Call> auto retryInterrupted(Call call) {
    auto result = call();
    for (int attempt = 1; result < 0 && errno == EINTR && attempt < kInterruptedAttempts; ++attempt) {
        result = call();
    }
    return result;
}

// Fills `text` with the file's bytes and sorts each failure into one of the four results. The
// content of `text` counts only when the result is read: a failure midway can leave part of the
// file in it.
ReadOutcome readStoreFile(const StoreReadCalls& calls, const std::filesystem::path& path, std::string& text) {
    // The type first: a FIFO or a device in the file's place is never opened.
    struct stat info {};
    if (retryInterrupted([&] { return calls.stat(path.c_str(), &info); }) != 0) {
        int error = errno;
        // Both errors mean that no such file exists: ENOENT for an absent name, ENOTDIR when a
        // parent in the path is not a folder. The other errors leave open whether there is a file,
        // so they must not pass for an empty store.
        if (error == ENOENT || error == ENOTDIR) {
            return {ReadResult::missing, {}};
        }
        return failure(error);
    }
    if (!S_ISREG(info.st_mode)) {
        return {ReadResult::damaged, "not a regular file"};
    }
    // Without blocking, in case something else took the file's place since.
    int fd = retryInterrupted([&] { return calls.open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); });
    if (fd < 0) {
        int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            return {ReadResult::missing, {}};
        }
        return failure(error);
    }
    // Closes the descriptor on every return below. A returned outcome is built before this
    // destructor runs, so close() cannot disturb the errno that failure() turns into text.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // Asks the open descriptor, not the path, so the type and size checked here belong to the very
    // file that is read below.
    if (calls.fstat(fd, &info) != 0) {
        return failure(errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return {ReadResult::damaged, "not a regular file"};
    }
    // The limit itself is still accepted: 16777216 bytes pass, 16777217 do not.
    if (static_cast<std::uint64_t>(info.st_size) > JsonFileDefaults::kMaximumFileBytes) {
        return {ReadResult::damaged, "larger than 16 MiB"};
    }
    text.clear();
    std::array<char, 65536> buffer{};
    while (true) {
        ssize_t count = retryInterrupted([&] { return calls.read(fd, buffer.data(), buffer.size()); });
        if (count < 0) {
            return failure(errno);
        }
        if (count == 0) {
            return {ReadResult::read, {}};
        }
        text.append(buffer.data(), static_cast<std::size_t>(count));
        // Checked again while reading, because the file can grow after fstat or report a size
        // smaller than what it delivers. At most one buffer of 64 KiB is held beyond the limit
        // before the read stops.
        if (text.size() > JsonFileDefaults::kMaximumFileBytes) {
            return {ReadResult::damaged, "larger than 16 MiB"};
        }
    }
}

// Creates `folder` and any missing parents, owner-only. 0 on success, else the errno.
int makeFolder(const std::filesystem::path& folder) {
    std::filesystem::path partial;
    // Builds the path up one part at a time: for /a/b/c it tries /, /a, /a/b and /a/b/c. Folders
    // that exist already answer EEXIST and keep their mode; only those created here are set to
    // 0700.
    for (const auto& part : folder) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) == 0) {
            ::chmod(partial.c_str(), 0700); // whatever the umask took away
        } else if (errno != EEXIST) {
            return errno;
        }
    }
    // EEXIST from mkdir also comes back when a plain file has the name, so the last part is
    // checked to be a folder. stat follows links, so a link to a folder is accepted.
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        return errno;
    }
    return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

// write() may take fewer bytes than offered, so the part taken is dropped from the front and the
// rest is offered again. Unlike the reads, an interrupted write is repeated without a limit.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

// A temporary file beside the store: created exclusively, never through a link, mode 0600.
int createTemporary(const std::filesystem::path& folder, std::filesystem::path& path) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
        path = folder / (std::string(kFileName) + ".tmp-" + suffix);
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Only a name already in use is worth another random suffix. Any other error returns at
        // once with errno set for the caller, and after 100 taken names errno is still EEXIST.
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

// Replaces `file` by a file holding `bytes`. 0 on success, else the errno of the step that failed.
int replaceAtomically(const std::filesystem::path& folder, const std::filesystem::path& file, std::string_view bytes) {
    if (int error = makeFolder(folder); error != 0) {
        return error;
    }
    std::filesystem::path temporary;
    int fd = createTemporary(folder, temporary);
    if (fd < 0) {
        return errno;
    }
    // The order matters: the bytes are forced to disk before the rename below, so a crash cannot
    // leave the store's name pointing at a file whose content never arrived. The chain stops at
    // the first step that fails.
    bool written = ::fchmod(fd, 0600) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    int error = written ? 0 : (errno != 0 ? errno : EIO);
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    // The temporary file is in the same folder, so the rename stays within one file system and
    // swaps the name in one step: a reader sees either the old store or the new one.
    if (error == 0 && ::rename(temporary.c_str(), file.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        return error;
    }
    // Makes the rename itself durable. The new file is already in place here, so a failure to open
    // or sync the folder does not turn the save into a failed one.
    int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return 0;
}

// Moves `from` to `to` unless `to` exists. 0 on success, else the errno.
int moveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    // EINVAL means the file system does not support the flag, ENOSYS that the kernel lacks the
    // call. Other errors, EEXIST among them, are real answers and go back to the caller, which
    // picks another name on EEXIST.
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    // The file system cannot refuse to replace on rename: a hard link can, then drop the old name.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return errno;
    }
    ::unlink(from.c_str());
    return 0;
}

// Resolution is one second, so two files kept in the same second get the same stamp;
// keepDamagedFileAside() tells them apart with a counter. The text is 16 characters long for a
// four-digit year.
std::string utcStamp() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

} // namespace

// The leading :: is needed because the members have the same names as the system calls and would
// hide them here.
StoreReadCalls StoreReadCalls::system() {
    StoreReadCalls calls;
    calls.stat = [](const char* path, struct stat* info) { return ::stat(path, info); };
    calls.open = [](const char* path, int flags) { return ::open(path, flags); };
    calls.fstat = [](int fd, struct stat* info) { return ::fstat(fd, info); };
    calls.read = [](int fd, void* buffer, std::size_t count) { return ::read(fd, buffer, count); };
    return calls;
}

// file_ is built from folder_, not from the moved-from parameter, which relies on folder_ being
// declared first in the class. Only an unread file starts a retry; a damaged one waits for the
// first save to deal with it.
JsonFileDefaults::JsonFileDefaults(std::filesystem::path folder, RunLoop* runLoop, StoreReadCalls readCalls)
    : folder_(std::move(folder)), file_(folder_ / kFileName), runLoop_(runLoop), readCalls_(std::move(readCalls)) {
    load();
    if (disk_ == Disk::unread) {
        scheduleRetry();
    }
}

JsonFileDefaults::~JsonFileDefaults() {
    // Flushing comes before the cancelling because a save that fails here may schedule a new
    // retry, which must then be cancelled too.
    flush();
    cancel(saveSoon_);
    cancel(saveAtLatest_);
    cancel(retry_);
}

std::filesystem::path JsonFileDefaults::defaultPath() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome != nullptr && configHome[0] == '/') {
        return std::filesystem::path(configHome) / "dorvo";
    }
    // An empty HOME counts as unset; the home folder then comes from the user's entry in the
    // password database.
    std::string home;
    if (const char* variable = std::getenv("HOME"); variable != nullptr && variable[0] != '\0') {
        home = variable;
    } else if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        home = entry->pw_dir;
    }
    return std::filesystem::path(home) / ".config" / "dorvo";
}

void JsonFileDefaults::setProblem(std::string problem) {
    // A damaged store still counts as loaded, since the program runs on with an empty one. The
    // flag is taken from disk_, so disk_ must be up to date before this is called.
    setState(disk_ != Disk::unread, std::move(problem));
}

// Sets disk_ from the outcome of one read. Values in memory are replaced only when the file
// parses; in the other cases they stay as they are, which reread() relies on.
void JsonFileDefaults::load() {
    std::string text;
    auto outcome = readStoreFile(readCalls_, file_, text);
    switch (outcome.result) {
    case ReadResult::missing:
        disk_ = Disk::loaded;
        return;
    case ReadResult::unread: {
        std::string problem =
            "Couldn't read the settings from " + file_.string() + " (" + outcome.reason +
            "); Dorvo runs on the defaults and keeps changes in memory, unsaved, until it can read them.";
        // Compared before disk_ and the problem are updated below, so repeated retries that fail
        // for the same reason print one message, while a new reason is printed again.
        if (disk_ != Disk::unread || saveProblem() != problem) {
            std::fprintf(stderr,
                         "dorvo: could not read the settings file %s (%s); it is left as it is, the settings stay in "
                         "memory and it is read again on the next change\n",
                         file_.c_str(), outcome.reason.c_str());
        }
        disk_ = Disk::unread;
        setProblem(std::move(problem));
        return;
    }
    case ReadResult::damaged:
        break;
    case ReadResult::read:
        if (auto values = StoreFileFormat::parseStore(text)) {
            replaceValues(std::move(*values));
            disk_ = Disk::loaded;
            return;
        }
        outcome.reason = "not a settings file Dorvo can read";
        break;
    }
    disk_ = Disk::damaged;
    std::fprintf(stderr,
                 "dorvo: the settings file %s is damaged (%s); Dorvo uses the default settings and keeps the file "
                 "aside before saving\n",
                 file_.c_str(), outcome.reason.c_str());
}

// Example: the file holds a=1 and b=2, and b=3 was written while it was unread; the result is a=1,
// b=3. If the file turns out damaged, load() has left memory alone, so the written values are
// still there for the save.
void JsonFileDefaults::reread() {
    // Nothing was loaded, so memory holds just the values written since: they win over the file's.
    ValueMap written = values();
    load();
    if (disk_ == Disk::unread) {
        return;
    }
    if (disk_ == Disk::loaded) {
        ValueMap merged = values();
        for (auto& [key, value] : written) {
            merged.insert_or_assign(key, std::move(value));
        }
        replaceValues(std::move(merged));
    }
    setProblem({});
}

bool JsonFileDefaults::keepDamagedFileAside() {
    std::string base = std::string(kFileName) + ".damaged-" + utcStamp();
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        // The first try uses the plain stamp, the next ones add -2, -3 and so on up to -1000. Only
        // a name already taken moves on to the next; other errors end the loop.
        auto name = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        auto target = folder_ / name;
        int error = moveWithoutReplacing(file_, target);
        if (error == 0) {
            keptDamaged_ = target;
            std::fprintf(stderr, "dorvo: kept the damaged settings file as %s\n", target.c_str());
            return true;
        }
        if (error == ENOENT) {
            return true; // the damaged file is gone already: nothing left to keep
        }
        if (error != EEXIST) {
            std::fprintf(stderr, "dorvo: could not keep the damaged settings file %s aside (%s); not saving over it\n",
                         file_.c_str(), std::strerror(error));
            setProblem("Couldn't keep the damaged settings file " + file_.string() + " aside (" + std::strerror(error) +
                       "). Dorvo keeps the changes and tries again.");
            return false;
        }
    }
    setProblem("Couldn't keep the damaged settings file " + file_.string() +
               " aside. Dorvo keeps the changes and tries again.");
    return false;
}

void JsonFileDefaults::cancel(std::shared_ptr<WorkItem>& work) {
    if (work) {
        work->cancel();
        work.reset();
    }
}

// Without a run loop a failed save stays owed through savePending_, and the next write, flush() or
// tryAgain() makes it again.
void JsonFileDefaults::didWrite() {
    savePending_ = true;
    if (runLoop_ == nullptr) {
        save();
        return;
    }
    // A run of writes (a stepper held down, typing) is saved once, when it pauses.
    auto alive = std::weak_ptr<int>(alive_);
    cancel(saveSoon_);
    saveSoon_ = runLoop_->after(kSaveDelay, [this, alive] {
        if (alive.lock()) {
            saveSoon_.reset();
            flush();
        }
    });
    // Started by the first unsaved write and not moved by later ones. With a write every half
    // second, saveSoon_ is pushed back each time and never fires, yet this one saves ten seconds
    // after the first write.
    if (!saveAtLatest_) {
        saveAtLatest_ = runLoop_->after(kLongestSaveDelay, [this, alive] {
            if (alive.lock()) {
                saveAtLatest_.reset();
                flush();
            }
        });
    }
}

// Both timers go, whichever of them led here, so one run of writes is not saved twice and the next
// write starts a fresh ten-second limit.
void JsonFileDefaults::flush() {
    cancel(saveSoon_);
    cancel(saveAtLatest_);
    if (savePending_) {
        save();
    }
}

void JsonFileDefaults::scheduleRetry() {
    // A retry already waiting is kept, and the pause is not doubled for it.
    if (runLoop_ == nullptr || retry_) {
        return;
    }
    if (retryDelay_ <= 0) {
        retryDelay_ = disk_ == Disk::unread ? kFirstReadRetry : kFirstSaveRetry;
    }
    auto delay = retryDelay_;
    // Failed reads wait 0.5, 1, 2, 4, 8, 16, 32 and then 60 seconds, as 64 is cut to the limit;
    // failed saves start at 1. The pause returns to the start only after a success.
    retryDelay_ = std::min(retryDelay_ * 2, kLongestRetry);
    retry_ = runLoop_->after(delay, [this, alive = std::weak_ptr<int>(alive_)] {
        if (alive.lock()) {
            retry_.reset();
            retry();
        }
    });
}

void JsonFileDefaults::retry() {
    // With nothing to save, reading again is enough. When a save is owed, flush() leads to save(),
    // which does the reading itself before it writes.
    if (disk_ == Disk::unread && !savePending_) {
        reread();
        if (disk_ == Disk::unread) {
            scheduleRetry();
        } else {
            retryDelay_ = 0;
        }
        return;
    }
    flush();
}

void JsonFileDefaults::tryAgain() {
    if (disk_ != Disk::unread && !savePending_) {
        return; // nothing failed
    }
    // The waiting retry must go first: scheduleRetry() does nothing while retry_ is set, so a new
    // failure could not schedule its own.
    cancel(retry_);
    retry();
}

// Works through disk_ in order: an unread file is read again, which may show it to be damaged, and
// a damaged one is moved aside before anything is written. Each early return leaves savePending_
// set, so the save remains owed.
void JsonFileDefaults::save() {
    if (disk_ == Disk::unread) {
        reread();
        if (disk_ == Disk::unread) {
            scheduleRetry();
            return; // never save over a file we could not read
        }
    }
    if (disk_ == Disk::damaged) {
        if (!keepDamagedFileAside()) {
            scheduleRetry();
            return; // never save over a file we could not keep
        }
        // Set even before the write succeeds: the damaged file is out of the way, so a later try
        // must not move aside whatever is then at the path.
        disk_ = Disk::loaded;
    }
    std::string text;
    try {
        text = StoreFileFormat::format(values());
    } catch (const nlohmann::json::exception& error) {
        // Not a passing fault: the values themselves cannot be written. The next write tries again.
        std::fprintf(stderr, "dorvo: could not write the settings (%s); the next change tries again\n", error.what());
        setProblem(std::string("Couldn't write the settings (") + error.what() + ").");
        return;
    }
    if (int error = replaceAtomically(folder_, file_, text); error != 0) {
        std::string problem = "Couldn't save the settings to " + file_.string() + " (" + std::strerror(error) +
                              "). Dorvo keeps the changes and tries again.";
        if (saveProblem() != problem) {
            std::fprintf(stderr,
                         "dorvo: could not save the settings to %s (%s); they stay in memory and are saved again "
                         "later\n",
                         file_.c_str(), std::strerror(error));
        }
        setProblem(std::move(problem));
        scheduleRetry();
        return;
    }
    // Reached only once the new file is in place. Clearing the pause lets the next failure start
    // again from the shortest one, and the waiting retry has nothing left to do.
    ++fileWrites_;
    savePending_ = false;
    retryDelay_ = 0;
    cancel(retry_);
    setProblem({});
}

} // namespace dorvo
