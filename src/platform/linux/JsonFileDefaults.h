#pragma once

#include "platform/DefaultsMap.h"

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
    std::function<int(const char* path, int flags)> open;
    std::function<int(int fd, struct stat* info)> fstat;
    std::function<ssize_t(int fd, void* buffer, std::size_t count)> read;

    // The real system calls.
    static StoreReadCalls system();
};

// The user defaults on disk: one JSON file, `<folder>/defaults.json`, in StoreFileFormat's form.
//
// Every save writes the whole store atomically (temporary file, fsync, rename, fsync of the folder),
// owner-only (folder 0700, file 0600). A failed save leaves the previous file as it was and the value in
// memory, says so on standard error and is tried again on the next write.
//
// A store file that was read whole but cannot be parsed, is larger than 16 MiB, is not a regular file or
// cannot be opened for another lasting reason loads as empty and, before the first save would replace
// it, is kept aside as `defaults.json.damaged-<UTC time>` (never replacing an earlier kept file); if it
// cannot be kept aside, nothing is saved over it. A read error that may pass (EIO, EMFILE, ENFILE,
// ENOMEM, EINTR) is not damage: the file is left alone and never saved over, the values written since
// stay in memory, and the next write reads the file again (keeping the values written since over what
// it holds) before saving. Both cases are reported on standard error.
//
// Plain POSIX; main thread only.
class JsonFileDefaults : public DefaultsMap {
public:
    // Schedules a block to run once the current turn of the event loop ends (the Qt program: the run
    // loop's after(0, ...)).
    using DeferSave = std::function<void(std::function<void()>)>;

    // Opens the store in `folder` (created on the first save when missing) and loads what it holds.
    // Without `deferSave` every write saves at once; with it, the writes of one event-loop turn make one
    // save at the end of that turn, and any save still pending when the store goes away is made then.
    explicit JsonFileDefaults(std::filesystem::path folder, DeferSave deferSave = {},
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
    // Saves now if a deferred save is pending.
    void flush();

    static constexpr std::size_t kMaximumFileBytes = 16 * 1024 * 1024;

protected:
    void didWrite() override;

private:
    enum class Disk { loaded, unread, damaged };

    void load();
    void save();
    bool keepDamagedFileAside();

    std::filesystem::path folder_;
    std::filesystem::path file_;
    std::filesystem::path keptDamaged_;
    DeferSave deferSave_;
    StoreReadCalls readCalls_;
    // loaded: the file is absent or its values are in memory. unread: a read error that may pass kept the
    // file from loading; it is read again before any save. damaged: it could not be loaded and has not been
    // kept aside yet.
    Disk disk_ = Disk::loaded;
    bool savePending_ = false;
    int fileWrites_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0); // deferred saves do nothing once it is gone
};

} // namespace dorvo
