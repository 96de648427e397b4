// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The kernel's table of mounts (/proc/<pid>/mountinfo) and which of its mounts a user would call volumes.
// Plain C++ with no Qt, so a fuzzer can drive the parser; any thread.
namespace dorvo {

// One line of mountinfo, with the octal escapes (\040 for a space, \011, \012, \134) decoded.
struct MountEntry {
    int mountId = 0;
    int parentId = 0;
    std::string root;       // the folder of the filesystem that is mounted ("/" unless a bind mount of a part)
    std::string mountPoint; // where it is mounted
    std::string fsType;     // "ext4", "vfat", "fuse.sshfs", ...
    std::string source;     // "/dev/sdb1", "server:/export", "tmpfs", ...
};

// The mounts in the table's order. Lines that do not have the form are skipped; any bytes are safe to pass.
std::vector<MountEntry> parseMountinfo(std::string_view text);

// Whether a mount counts as a volume. Everything mounted under one of `mediaRoots` (where the desktop mounts
// removable media: /media, /run/media) does. Elsewhere a mount does unless it is
// - a kernel or runtime pseudo filesystem (proc, sysfs, cgroup*, devpts, mqueue, debugfs, tracefs, ...): they
//   hold no user data and come and go with containers and sessions;
// - a memory filesystem (tmpfs, ramfs, devtmpfs), an overlay or a squashfs image: /run, /dev/shm, container
//   roots and snap packages, which a user never thinks of as volumes;
// - a desktop helper's FUSE mount (gvfs, the document portal, lxcfs, snapfuse);
// - a bind mount of part of a filesystem (root other than "/"), which is a folder shown elsewhere, not a
//   volume of its own (containers bind single files such as /etc/hosts this way).
bool countsAsVolume(const MountEntry& mount, const std::vector<std::filesystem::path>& mediaRoots);

// The name of a volume: the filesystem label, found as the entry of `labelFolder` (normally
// /dev/disk/by-label, whose names udev escapes as \x20 and the like) that links to the mount's source device;
// else the mount folder's last component when it lies under one of `mediaRoots`; else absent.
std::optional<std::string> volumeName(const MountEntry& mount, const std::vector<std::filesystem::path>& mediaRoots,
                                      const std::filesystem::path& labelFolder);

} // namespace dorvo
