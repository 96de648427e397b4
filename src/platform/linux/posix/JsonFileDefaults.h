// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/DefaultsMap.h"
#include "platform/RunLoop.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <sys/types.h>

namespace dorvo {

// The calls the store makes to read its file, replaceable so that tests can make them fail. Each follows
// its POSIX contract: -1 with errno set on failure.
struct StoreReadCalls {
    std::function<int(const char* path, struct stat* info)> stat;
    std::function<int(const char* path, int flags)> open;
    std::function<int(int fd, struct stat* info)> fstat;
    std::function<ssize_t(int fd, void* buffer, std::size_t count)> read;

    // The real system calls.
    static StoreReadCalls system();
};

// The user defaults on disk: one JSON file, `<folder>/defaults.json`, in StoreFileFormat's form.
//
// Every save writes the whole store atomically (temporary file, fsync, rename, fsync of the folder),
// owner-only (folder 0700, file 0600). A failed save leaves the previous file as it was and the values in
// memory, says so on standard error and in saveProblem(), and is tried again on the next write and, with a
// run loop, after a pause that doubles from one second up to a minute while the save is still owed.
//
// The file is read only when it is a regular file (its type is checked before it is opened, and it is
// opened without blocking, so a FIFO or a device in its place never hangs the program). Only a file whose
// bytes say it is not a settings file (it was read whole and cannot be parsed, or it is larger than 16 MiB, or
// it is not a regular file) counts as damaged: it loads as empty and, before the first save would replace it,
// is kept aside as `defaults.json.damaged-<UTC time>` (never replacing an earlier kept file); if it cannot be
// kept aside, nothing is saved over it. Any failure to stat, open or read the file other than "not found"
// (no permission, a stale or slow network mount, an I/O error, no file descriptors left) tells nothing about
// its bytes: loaded() is false, saveProblem() says why in one sentence, the file and its folder are left
// alone and never saved over, and the file is read again on the next write, on tryAgain() and, with a run
// loop, after a pause that doubles from half a second up to a minute, until it is read. The values written
// meanwhile win over what it holds. Each case is reported on standard error.
//
// Plain POSIX; main thread only.
class JsonFileDefaults : public DefaultsMap {
public:
    // Opens the store in `folder` (created on the first save when missing) and loads what it holds.
    // Without a run loop every write saves at once. With one, writes are saved once, a second after the last
    // of them (or ten seconds after the first, for writes that never pause); a save still owed when the store
    // goes away is made then, and failed saves and reads are retried on the loop's timers (none is scheduled
    // while nothing is owed).
    explicit JsonFileDefaults(std::filesystem::path folder, RunLoop* runLoop = nullptr,
                              StoreReadCalls readCalls = StoreReadCalls::system());
    ~JsonFileDefaults() override;
    JsonFileDefaults(const JsonFileDefaults&) = delete;
    JsonFileDefaults& operator=(const JsonFileDefaults&) = delete;

    // The folder of the user's store: $XDG_CONFIG_HOME/dorvo, or $HOME/.config/dorvo when
    // XDG_CONFIG_HOME is unset, empty or not an absolute path.
    static std::filesystem::path defaultPath();

    // `<folder>/defaults.json`.
    const std::filesystem::path& filePath() const { return file_; }
    // Where a damaged store file was kept aside by this object, if it did so.
    const std::filesystem::path& keptDamagedFile() const { return keptDamaged_; }
    // How many times this object replaced the file (tests count saves).
    int fileWrites() const { return fileWrites_; }
    // Whether written values are waiting to be saved.
    bool savePending() const { return savePending_; }
    // Saves now if a save is owed.
    void flush();
    // Reads the file now if it could not be read, else makes a save that failed now.
    void tryAgain() override;

    static constexpr std::size_t kMaximumFileBytes = 16 * 1024 * 1024;
    // Seconds from the last write to its save, and at most from the first unsaved write.
    static constexpr double kSaveDelay = 1.0;
    static constexpr double kLongestSaveDelay = 10.0;
    // The pauses before a failed read or save is tried again: the first, doubling up to the longest.
    static constexpr double kFirstReadRetry = 0.5;
    static constexpr double kFirstSaveRetry = 1.0;
    static constexpr double kLongestRetry = 60.0;

protected:
    void didWrite() override;

private:
    enum class Disk { loaded, unread, damaged };

    void load();
    // Reads the file again after a failed read; values written since win over the file's.
    void reread();
    void save();
    void retry();
    void scheduleRetry();
    void cancel(std::shared_ptr<WorkItem>& work);
    bool keepDamagedFileAside();
    void setProblem(std::string problem);

    std::filesystem::path folder_;
    std::filesystem::path file_;
    std::filesystem::path keptDamaged_;
    RunLoop* runLoop_;
    StoreReadCalls readCalls_;
    // loaded: the file is absent or its values are in memory. unread: a failed call kept the file from being
    // read; it is read again before any save. damaged: it could not be loaded and has not been
    // kept aside yet.
    Disk disk_ = Disk::loaded;
    bool savePending_ = false;
    int fileWrites_ = 0;
    std::shared_ptr<WorkItem> saveSoon_;                    // a second after the last write
    std::shared_ptr<WorkItem> saveAtLatest_;                // ten seconds after the first unsaved write
    std::shared_ptr<WorkItem> retry_;                       // the next try of a failed read or save
    double retryDelay_ = 0;                                 // the pause before the next retry; 0: none failed yet
    std::shared_ptr<int> alive_ = std::make_shared<int>(0); // scheduled blocks do nothing once it is gone
};

} // namespace dorvo
