// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Subscription.h"
#include "platform/Volumes.h"

namespace dorvo {

// Scripted mounted volumes; none at first. Mounting and unmounting notify at once.
class SimVolumes : public Volumes {
public:
    std::optional<std::vector<MountedVolume>> mountedVolumes() const override;
    std::unique_ptr<Subscription> observe(VolumeEvent event, std::function<void()> handler) override;

    // Mounts a volume named `name` at "/Volumes/" + name (or a nameless one when `name` is absent).
    void mount(std::optional<std::string> name);
    // Unmounts the first volume with this name.
    void unmount(std::string_view name);
    // Makes the listing itself fail (no list at all).
    void setListingFails(bool fails) { listingFails_ = fails; }
    int observerCount(VolumeEvent event) const {
        return static_cast<int>(event == VolumeEvent::DidMount ? mounted_.count() : unmounted_.count());
    }

private:
    std::vector<MountedVolume> volumes_;
    bool listingFails_ = false;
    Observers<> mounted_;
    Observers<> unmounted_;
};

} // namespace dorvo
