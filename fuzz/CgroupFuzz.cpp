// SPDX-License-Identifier: GPL-3.0-or-later
// The app unit reader, desktopIdFromCgroup, on any /proc/<pid>/cgroup text. A desktop-file ID it finds is
// never empty and holds no control character or "/", and the app identifier it maps to (with or without the
// ".desktop" suffix, as windows and the process table name it) passes the engine's check for app identifiers.
#include "platform/linux/posix/CgroupApps.h"
#include "platform/linux/posix/DesktopEntries.h"
#include "settings/SettingsSafety.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace dorvo;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto id = desktopIdFromCgroup(text);
    if (!id) {
        return 0;
    }
    bool control = std::any_of(id->begin(), id->end(),
                               [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '/'; });
    if (id->empty() || control) {
        std::abort();
    }
    if (!SettingsSafety::bundleID(appIdentifierForDesktopId(*id)) ||
        !SettingsSafety::bundleID(appIdentifierForDesktopId(*id + ".desktop"))) {
        std::abort(); // an identifier the engine would refuse to store in a rule
    }
    return 0;
}
