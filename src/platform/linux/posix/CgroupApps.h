// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Which desktop application a process belongs to, from the systemd unit the desktop started it in. Desktops
// that follow systemd's conventions start each app in a unit of its own whose name carries the app's
// desktop-file ID: a scope `app-[<launcher>-]<id>-<random>.scope` or a service
// `app-[<launcher>-]<id>[@<instance>].service` (autostarted apps: `app-<id>@autostart.service`), with "-" inside the ID
// escaped as \x2d. Plain C++ with no Qt, so a fuzzer can drive it; any thread.
namespace dorvo {

// The desktop-file ID (without ".desktop") named by the unit that holds a process, read from the text of
// /proc/<pid>/cgroup (the unified "0::" line, else the "name=systemd" line). Absent when the process is not
// in an app unit. Any bytes are safe to pass.
std::optional<std::string> desktopIdFromCgroup(std::string_view procCgroupText);

// One process that runs in an app unit.
struct CgroupApp {
    int pid = 0;
    std::string desktopId; // without ".desktop"
};

// The processes under `procRoot` (normally /proc) that run in app units, by ascending process ID. Processes
// that vanish or cannot be read while the folder is listed are skipped.
std::vector<CgroupApp> scanCgroupApps(const std::filesystem::path& procRoot);

// desktopIdFromCgroup for the process `pid` under `procRoot`; absent when it cannot be read.
std::optional<std::string> desktopIdOfProcess(const std::filesystem::path& procRoot, int pid);

} // namespace dorvo
