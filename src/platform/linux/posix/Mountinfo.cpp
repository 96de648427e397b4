// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/posix/Mountinfo.h"

#include "base/HexDigit.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <system_error>

namespace dorvo {
namespace {

namespace fs = std::filesystem;

// Turns mount table text into entries, then decides for one entry whether it counts as a volume
// and what to call it. parseMountinfo walks the text as views and copies the decoded values out,
// so its result does not depend on the input buffer. countsAsVolume and volumeName each take one
// such entry, and no state is kept between calls. Both use isUnder, which compares paths as text,
// but volumeName also reads the file system to resolve links.
bool isOctal(char c) {
    return c >= '0' && c <= '7';
}

// Decodes the kernel's \ooo escapes; anything else is kept as it is.
std::string unescapeOctal(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // i + 3 must still be an index, so an escape cut short by the end of the text stays
        // literal. "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a space.
        if (text[i] == '\\' && i + 3 < text.size() && isOctal(text[i + 1]) && isOctal(text[i + 2]) &&
            isOctal(text[i + 3])) {
            int value = (text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0');
            // Three octal digits reach 511 ("\777"), which does not fit in a byte; such a sequence
            // is copied unchanged.
            if (value <= 0xFF) {
                out += static_cast<char>(value);
                // With the loop's own ++i this passes all four characters. The decoded byte is not
                // looked at again, so "\134040" becomes the text "\040", not a space.
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Decodes udev's \xHH escapes in a link name of /dev/disk/by-label.
std::string unescapeHex(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && hexDigitValue(text[i + 2]) >= 0 &&
            hexDigitValue(text[i + 3]) >= 0) {
            out += static_cast<char>(hexDigitValue(text[i + 2]) * 16 + hexDigitValue(text[i + 3]));
            i += 3;
            continue;
        }
        out += text[i];
    }
    return out;
}

bool parseNumber(std::string_view text, int& value) {
    auto [rest, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole field must be used up: "12a" stops at the "a" and is refused, as are an empty
    // field and an overflowing number.
    return status == std::errc() && rest == text.data() + text.size();
}

bool isUnder(const fs::path& path, const fs::path& folder) {
    // Seen from /media, /media/usb gives "usb" and is inside, /mnt/x gives "../mnt/x" and is
    // outside, and /media itself gives "." and does not count.
    auto relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

constexpr std::array kNotVolumes = {
    // kernel and runtime pseudo filesystems
    "proc", "sysfs", "cgroup", "cgroup2", "devpts", "mqueue", "debugfs", "tracefs", "securityfs", "pstore", "bpf",
    "configfs", "fusectl", "hugetlbfs", "autofs", "binfmt_misc", "efivarfs", "rpc_pipefs", "nsfs", "selinuxfs", "nfsd",
    "sockfs", "pipefs",
    // memory filesystems, overlays and package images
    "tmpfs", "ramfs", "devtmpfs", "overlay", "squashfs",
    // desktop helpers' FUSE mounts
    "fuse.gvfsd-fuse", "fuse.portal", "fuse.lxcfs", "fuse.snapfuse"};

} // namespace

std::vector<MountEntry> parseMountinfo(std::string_view text) {
    std::vector<MountEntry> mounts;
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without the npos case, end + 1 would wrap to 0 and the last line would be read forever.
        // The field loop below needs the same care.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);

        std::vector<std::string_view> fields;
        while (!line.empty()) {
            auto space = line.find(' ');
            fields.push_back(line.substr(0, space));
            line = space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
        }
        // id parent major:minor root mount-point options [optional fields...] - type source [super-options]
        auto separator = std::find(fields.begin() + std::min<std::size_t>(fields.size(), 6), fields.end(), "-");
        // The dash is searched for from index 6 because the number of optional fields varies. The
        // dash, type and source must be there: with no optional fields they sit at 6, 7 and 8, so
        // nine fields are enough.
        if (fields.size() < 6 || separator == fields.end() || fields.end() - separator < 3) {
            continue;
        }
        MountEntry mount;
        if (!parseNumber(fields[0], mount.mountId) || !parseNumber(fields[1], mount.parentId) || fields[3].empty() ||
            fields[4].empty()) {
            continue;
        }
        // Decoding comes after splitting, so an escaped space in a folder name cannot break the
        // field in two.
        mount.root = unescapeOctal(fields[3]);
        mount.mountPoint = unescapeOctal(fields[4]);
        mount.fsType = unescapeOctal(separator[1]);
        mount.source = unescapeOctal(separator[2]);
        mounts.push_back(std::move(mount));
    }
    return mounts;
}

bool countsAsVolume(const MountEntry& mount, const std::vector<fs::path>& mediaRoots) {
    fs::path mountPoint(mount.mountPoint);
    // Asked before the type list, so even a tmpfs or a bind mount under a media root counts.
    if (std::any_of(mediaRoots.begin(), mediaRoots.end(),
                    [&](const fs::path& root) { return isUnder(mountPoint, root); })) {
        return true;
    }
    if (std::find(kNotVolumes.begin(), kNotVolumes.end(), mount.fsType) != kNotVolumes.end()) {
        return false;
    }
    return mount.root == "/";
}

std::optional<std::string> volumeName(const MountEntry& mount, const std::vector<fs::path>& mediaRoots,
                                      const fs::path& labelFolder) {
    std::error_code error;
    if (!mount.source.empty() && mount.source.front() == '/') {
        fs::path device = fs::canonical(mount.source, error);
        // Constructing the iterator resets error, so a failed canonical above shows only in the
        // empty device path.
        for (fs::directory_iterator it(labelFolder, error), end; !error && !device.empty() && it != end;
             it.increment(error)) {
            // A separate code per link lets a dangling link be passed over; setting error would
            // end the scan.
            std::error_code linkError;
            if (it->is_symlink(linkError) && fs::canonical(it->path(), linkError) == device && !linkError) {
                std::string label = unescapeHex(it->path().filename().string());
                if (!label.empty()) {
                    return label;
                }
            }
        }
    }
    fs::path mountPoint(mount.mountPoint);
    for (const auto& root : mediaRoots) {
        if (isUnder(mountPoint, root)) {
            std::string last = mountPoint.lexically_normal().filename().string();
            if (last.empty()) {
                // The normal form of "/media/usb/" keeps its final slash and has an empty
                // filename, so the name is taken from the parent, "usb".
                last = mountPoint.lexically_normal().parent_path().filename().string();
            }
            if (!last.empty()) {
                return last;
            }
        }
    }
    return std::nullopt;
}

} // namespace dorvo
