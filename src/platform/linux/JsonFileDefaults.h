#pragma once

#include "platform/DefaultsMap.h"

#include <filesystem>

namespace dorvo {

// The user defaults on disk: one JSON file, `<folder>/defaults.json`, holding every key with its kind:
//     {"interval": {"type": "integer", "value": 30}, "dorvo.preferences.v5": {"type": "data", "value": "<base64>"}}
// Kinds are "integer", "bool", "string" and "data" (base64); a string that is not UTF-8 is kept as
// {"type": "string", "base64": "..."} so that it survives byte for byte.
//
// Every write saves the whole store atomically (temporary file, fsync, rename, fsync of the folder),
// owner-only (folder 0700, file 0600). A failed save leaves the previous file as it was and the value in
// memory. A store file that cannot be read or parsed, is larger than 16 MiB or has the wrong shape loads
// as empty and, before the first save would replace it, is kept aside as `defaults.json.damaged-<UTC time>`
// (never replacing an earlier kept file); if it cannot be kept aside, nothing is saved over it.
// Plain POSIX; main thread only.
class JsonFileDefaults : public DefaultsMap {
public:
    // Opens the store in `folder` (created on the first save when missing) and loads what it holds.
    explicit JsonFileDefaults(std::filesystem::path folder);

    // The folder of the user's store: $XDG_CONFIG_HOME/dorvo, or $HOME/.config/dorvo when
    // XDG_CONFIG_HOME is unset, empty or not an absolute path.
    static std::filesystem::path defaultPath();

    // `<folder>/defaults.json`.
    const std::filesystem::path& filePath() const { return file_; }
    // Where a damaged store file was kept aside by this object, if it did so.
    const std::filesystem::path& keptDamagedFile() const { return keptDamaged_; }

    static constexpr std::size_t kMaximumFileBytes = 16 * 1024 * 1024;

protected:
    void didWrite() override;

private:
    void load();
    bool keepDamagedFileAside();

    std::filesystem::path folder_;
    std::filesystem::path file_;
    std::filesystem::path keptDamaged_;
    bool damaged_ = false; // the file on disk could not be loaded and has not been kept aside yet
};

} // namespace dorvo
