// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/SimVolumes.h"

#include <algorithm>

namespace dorvo {

// Keeps a scripted volume list and changes it before notifying, so a handler that asks for the
// volumes already sees the new list.
std::optional<std::vector<MountedVolume>> SimVolumes::mountedVolumes() const {
    if (listingFails_) {
        return std::nullopt;
    }
    return volumes_;
}

std::unique_ptr<Subscription> SimVolumes::observe(VolumeEvent event, std::function<void()> handler) {
    return (event == VolumeEvent::DidMount ? mounted_ : unmounted_).subscribe(std::move(handler));
}

void SimVolumes::mount(std::optional<std::string> name) {
    // A nameless volume gets the path "/Volumes/Untitled" but its name stays absent, so
    // unmount("Untitled") skips it.
    std::string path = "/Volumes/" + name.value_or("Untitled");
    volumes_.push_back(MountedVolume{std::move(path), std::move(name)});
    mounted_.notify();
}

void SimVolumes::unmount(std::string_view name) {
    auto found = std::find_if(volumes_.begin(), volumes_.end(),
                              [&](const MountedVolume& volume) { return volume.name && *volume.name == name; });
    // An unknown name changes nothing and notifies nobody.
    if (found == volumes_.end()) {
        return;
    }
    volumes_.erase(found);
    unmounted_.notify();
}

} // namespace dorvo
