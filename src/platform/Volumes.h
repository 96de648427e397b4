// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Subscription.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dorvo {

// One mounted volume.
struct MountedVolume {
    // Where it is mounted (a folder path).
    std::string path;
    // The volume's name (its label); absent when the name cannot be read.
    std::optional<std::string> name;
};

enum class VolumeEvent {
    DidMount,
    DidUnmount,
};

// Mounted file-system volumes. Main thread only; handlers run on the main thread.
class Volumes {
public:
    virtual ~Volumes() = default;
    // The mounted volumes in the system's order; absent when the listing fails.
    virtual std::optional<std::vector<MountedVolume>> mountedVolumes() const = 0;
    // Calls `handler` for every mount or unmount, as `event` says.
    virtual std::unique_ptr<Subscription> observe(VolumeEvent event, std::function<void()> handler) = 0;
};

} // namespace dorvo
