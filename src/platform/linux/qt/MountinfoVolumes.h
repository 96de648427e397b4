// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Volumes.h"
#include "platform/linux/posix/Mountinfo.h"

#include <QObject>
#include <filesystem>
#include <memory>

class QSocketNotifier;

namespace dorvo {

// The mounted volumes, read from the kernel's mount table (/proc/self/mountinfo) and kept current: the kernel
// marks the open table with an exception (POLLPRI) whenever a mount comes or goes, which a QSocketNotifier
// sees; each wake re-reads the table, compares, and tells DidMount / DidUnmount once per volume that came or
// went. The table is watched only while someone observes it (mounts come and go all day on some machines, and
// each would wake Dorvo); then queries answer from what the last read found, otherwise they read the table
// again. Which mounts count and how they are named: countsAsVolume and volumeName (Mountinfo.h). Main thread
// only; handlers run on the main thread.
class MountinfoVolumes : public QObject, public Volumes {
    Q_OBJECT
public:
    // `mountinfo` is the table to read and watch; `mediaRoots` the folders where removable media are mounted;
    // `labelFolder` where filesystem labels link to their devices.
    explicit MountinfoVolumes(std::filesystem::path mountinfo = "/proc/self/mountinfo",
                              std::vector<std::filesystem::path> mediaRoots = {"/media", "/run/media"},
                              std::filesystem::path labelFolder = "/dev/disk/by-label");
    ~MountinfoVolumes() override;

    // Absent when the table could not be read (at construction or the last wake).
    std::optional<std::vector<MountedVolume>> mountedVolumes() const override;
    std::unique_ptr<Subscription> observe(VolumeEvent event, std::function<void()> handler) override;

    // Whether the table can be watched (false when it could not be opened: the list then stays as first read).
    bool watching() const { return notifier_ != nullptr; }
    // Whether the kernel's wake-ups are being listened to now: only while someone observes.
    bool listening() const { return notifier_ != nullptr && observers_ > 0; }

signals:
    void volumeMounted();
    void volumeUnmounted();

private:
    void reload();
    std::optional<std::vector<MountedVolume>> read() const;

    std::filesystem::path mountinfo_;
    std::vector<std::filesystem::path> mediaRoots_;
    std::filesystem::path labelFolder_;
    std::optional<std::vector<MountedVolume>> volumes_;
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    int observers_ = 0;
};

} // namespace dorvo
