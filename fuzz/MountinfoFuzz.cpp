// SPDX-License-Identifier: GPL-3.0-or-later
// The mount table reader and the volume helpers, on any bytes. Each mount it reads must write back to a line
// (octal escapes for the separators) that reads as the same mount; a mount under a media folder always has a
// name, and a name is never empty and holds no "/". No label folder exists here, so names come from the mount
// folder alone.
#include "platform/linux/posix/Mountinfo.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

// The kernel's escaping of a mountinfo field.
std::string escape(std::string_view field) {
    std::string out;
    for (char c : field) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
            char octal[5];
            std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(c));
            out += octal;
        } else {
            out += c;
        }
    }
    return out;
}

bool same(const dorvo::MountEntry& a, const dorvo::MountEntry& b) {
    return a.mountId == b.mountId && a.parentId == b.parentId && a.root == b.root && a.mountPoint == b.mountPoint &&
           a.fsType == b.fsType && a.source == b.source;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace dorvo;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::filesystem::path> media = {"/media", "/run/media"};
    const std::filesystem::path labels = "/nonexistent/dorvo-fuzz/by-label";

    auto mounts = parseMountinfo(text);
    std::string table;
    for (const auto& mount : mounts) {
        if (mount.root.empty() || mount.mountPoint.empty()) {
            std::abort();
        }
        table += std::to_string(mount.mountId) + " " + std::to_string(mount.parentId) + " 0:0 " + escape(mount.root) +
                 " " + escape(mount.mountPoint) + " rw - " + escape(mount.fsType) + " " + escape(mount.source) +
                 " rw\n";

        bool volume = countsAsVolume(mount, media);
        // A pseudo filesystem counts only under a media folder, so this tells whether the mount lies under one.
        MountEntry pseudo = mount;
        pseudo.fsType = "proc";
        bool underMedia = countsAsVolume(pseudo, media);
        if (underMedia && !volume) {
            std::abort(); // everything under a media folder is a volume
        }
        auto name = volumeName(mount, media, labels);
        if (underMedia && !name) {
            std::abort(); // a volume under a media folder without a name
        }
        if (name && (name->empty() || name->find('/') != std::string::npos)) {
            std::abort();
        }
    }
    auto again = parseMountinfo(table);
    if (again.size() != mounts.size()) {
        std::abort(); // mounts that do not survive their own table form
    }
    for (std::size_t index = 0; index < mounts.size(); ++index) {
        if (!same(again[index], mounts[index])) {
            std::abort();
        }
    }
    return 0;
}
