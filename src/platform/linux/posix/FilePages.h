// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dorvo {

// The pages of files (libraries, the program's own code, fonts, caches) this process has mapped in, read from
// /proc/self/maps and /proc/self/pagemap.
//
// Drawing a window once touches megabytes of library code and font data that stay in the process's resident
// set long after the window is gone; the kernel keeps them because nothing asks for the memory. `dropTouchedSince`
// gives back exactly what was touched after a snapshot, so a closed panel leaves Dorvo as small as before it
// opened. Only clean pages of read-only mappings are dropped (private ones such as libraries and fonts, shared ones
// such as fontconfig's caches): they are still in the page cache, and the next use maps them again with a minor
// fault, the same content. Writable mappings, anonymous memory and pages the process has copied (relocations)
// are never touched.
class FilePages {
public:
    // The read-only file pages present now. Empty when /proc cannot be read.
    static FilePages snapshot();

    // Drops the clean, read-only file pages that are present now and were not in this snapshot (whole mappings
    // that came since included). Returns the number of bytes given back.
    std::size_t dropTouchedSince() const;

    // Whether the snapshot holds nothing (not taken, or /proc could not be read).
    bool empty() const { return mappings_.empty(); }

    // Bytes of read-only file pages in this snapshot.
    std::size_t residentBytes() const;

private:
    struct Mapping {
        std::uintptr_t start = 0;
        std::uintptr_t end = 0;
        std::string path;
        std::vector<bool> present; // one entry per page
    };
    std::vector<Mapping> mappings_;
};

} // namespace dorvo
