// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/posix/FilePages.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/mman.h>
#include <unistd.h>

namespace dorvo {

namespace {

// Records which pages of read-only file mappings are resident and later gives back those that have
// come in since. Both snapshot and dropTouchedSince list the mappings from /proc/self/maps and ask
// cleanFilePages for one flag per page. The snapshot is not changed by a drop, so one snapshot can
// serve several.
constexpr std::uint64_t kPresent = std::uint64_t{1} << 63;
// Set for a page of a file (or shared memory); clear once a private mapping's page was copied on write.
constexpr std::uint64_t kFilePage = std::uint64_t{1} << 61;

struct Region {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    std::string path;
};

// Read-only mappings of real files, private (libraries, fonts) or shared (fontconfig's caches): the only ones whose
// pages can be dropped and read again unchanged.
std::vector<Region> readOnlyFileMappings() {
    std::vector<Region> regions;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range;
        std::string perms;
        std::string offset;
        std::string device;
        unsigned long inode = 0;
        // Lines without these five fields are skipped, and the size check lets perms[0] to
        // perms[3] be read below.
        if (!(fields >> range >> perms >> offset >> device >> inode) || perms.size() < 4) {
            continue;
        }
        std::string path;
        // Reads the rest of the line, since a path may contain spaces. Without a path it stays
        // empty and the mapping is left out.
        std::getline(fields >> std::ws, path);
        // "r-xp" and "r--s" pass, "rw-p" does not. Inode 0 and names in brackets such as [stack]
        // have no file to read the page from again.
        if (perms[0] != 'r' || perms[1] != '-' || (perms[3] != 'p' && perms[3] != 's') || inode == 0 || path.empty() ||
            path[0] == '[') {
            continue;
        }
        unsigned long long start = 0;
        unsigned long long end = 0;
        // Refusing end <= start keeps the subtraction in cleanFilePages from wrapping around.
        if (std::sscanf(range.c_str(), "%llx-%llx", &start, &end) != 2 || end <= start) {
            continue;
        }
        regions.push_back({static_cast<std::uintptr_t>(start), static_cast<std::uintptr_t>(end), std::move(path)});
    }
    return regions;
}

// Whether each page of [start, end) is present and still the file's own page.
std::vector<bool> cleanFilePages(int pagemap, std::uintptr_t start, std::uintptr_t end, std::size_t pageSize) {
    const std::size_t pages = (end - start) / pageSize;
    std::vector<bool> clean(pages, false);
    std::vector<std::uint64_t> entries(4096);
    for (std::size_t first = 0; first < pages; first += entries.size()) {
        const std::size_t count = std::min(entries.size(), pages - first);
        // The pagemap holds one 64-bit entry per virtual page. With 4096-byte pages, address
        // 0x400000 is page 1024, so its entry starts at byte 8192.
        const off_t at = static_cast<off_t>((start / pageSize + first) * sizeof(std::uint64_t));
        const ssize_t got = pread(pagemap, entries.data(), count * sizeof(std::uint64_t), at);
        if (got <= 0) {
            break;
        }
        const std::size_t read = static_cast<std::size_t>(got) / sizeof(std::uint64_t);
        for (std::size_t i = 0; i < read; ++i) {
            clean[first + i] = (entries[i] & kPresent) != 0 && (entries[i] & kFilePage) != 0;
        }
        // Pages after a short or failed read keep the value false, so dropTouchedSince leaves them
        // alone.
        if (read < count) {
            break;
        }
    }
    return clean;
}

std::size_t pageSize() {
    const long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::size_t>(size) : 4096;
}

} // namespace

FilePages FilePages::snapshot() {
    FilePages taken;
    const int pagemap = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (pagemap < 0) {
        return taken;
    }
    const std::size_t page = pageSize();
    for (Region& region : readOnlyFileMappings()) {
        Mapping mapping{region.start, region.end, std::move(region.path), {}};
        mapping.present = cleanFilePages(pagemap, mapping.start, mapping.end, page);
        taken.mappings_.push_back(std::move(mapping));
    }
    close(pagemap);
    return taken;
}

// Compares fresh page flags with the snapshot's. With an empty snapshot there is nothing to
// compare with, so each resident page that qualifies counts as new; empty() tells the caller
// beforehand.
std::size_t FilePages::dropTouchedSince() const {
    const int pagemap = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (pagemap < 0) {
        return 0;
    }
    const std::size_t page = pageSize();
    std::size_t dropped = 0;
    for (const Region& region : readOnlyFileMappings()) {
        const Mapping* before = nullptr;
        // The end is not compared, so a mapping that changed length still matches. The start must
        // be equal because page indexes count from it.
        for (const Mapping& mapping : mappings_) {
            if (mapping.start == region.start && mapping.path == region.path) {
                before = &mapping;
                break;
            }
        }
        const std::vector<bool> now = cleanFilePages(pagemap, region.start, region.end, page);
        // Runs of pages present now and not before go back in one call each.
        std::size_t i = 0;
        while (i < now.size()) {
            auto wasThere = [&](std::size_t index) {
                // Without a matching mapping, or past its old end, a page counts as new.
                return before != nullptr && index < before->present.size() && before->present[index];
            };
            if (!now[i] || wasThere(i)) {
                ++i;
                continue;
            }
            // Takes in at least page i, so the outer loop moves on. With now 1 1 0 1 and before 1
            // 0 0 0, the runs are page 1 and page 3.
            std::size_t runEnd = i;
            while (runEnd < now.size() && now[runEnd] && !wasThere(runEnd)) {
                ++runEnd;
            }
            void* address = reinterpret_cast<void*>(region.start + i * page);
            // A refused run is not counted, and the loop goes on with the next one.
            if (madvise(address, (runEnd - i) * page, MADV_DONTNEED) == 0) {
                dropped += (runEnd - i) * page;
            }
            i = runEnd;
        }
    }
    close(pagemap);
    return dropped;
}

// Counts the flags stored by snapshot() and does not look at the present state of the process.
std::size_t FilePages::residentBytes() const {
    const std::size_t page = pageSize();
    std::size_t bytes = 0;
    for (const Mapping& mapping : mappings_) {
        for (bool present : mapping.present) {
            bytes += present ? page : 0;
        }
    }
    return bytes;
}

} // namespace dorvo
