// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file's reader, JsonFileDefaults' load, on any file content (fed through its read calls, so
// nothing touches the disk), and the file format: what it loads must write back to a file that loads the same.
#include "platform/linux/posix/JsonFileDefaults.h"
#include "platform/linux/posix/StoreFileFormat.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace dorvo;
    std::string_view content(reinterpret_cast<const char*>(data), size);
    std::size_t offset = 0;
    StoreReadCalls calls;
    auto regularFile = [&](struct stat* info) {
        std::memset(info, 0, sizeof *info);
        info->st_mode = S_IFREG | 0600;
        info->st_size = static_cast<off_t>(content.size());
        return 0;
    };
    calls.stat = [&](const char*, struct stat* info) { return regularFile(info); };
    calls.open = [](const char*, int flags) { return ::open("/dev/null", flags); };
    calls.fstat = [&](int, struct stat* info) { return regularFile(info); };
    calls.read = [&](int, void* buffer, std::size_t count) {
        // Short reads of varying length, as a pipe or a network file system may give.
        count = std::min({count, content.size() - offset, std::size_t{4096} + offset % 97});
        std::memcpy(buffer, content.data() + offset, count);
        offset += count;
        return static_cast<ssize_t>(count);
    };
    JsonFileDefaults store("/nonexistent/dorvo-fuzz", nullptr, calls);

    auto parsed = StoreFileFormat::parseStore(content);
    if (parsed.has_value() != !store.values().empty() && !(parsed && parsed->empty())) {
        std::abort(); // the store and the format disagree on the file
    }
    if (parsed) {
        if (*parsed != store.values()) {
            std::abort();
        }
        auto again = StoreFileFormat::parseStore(StoreFileFormat::format(*parsed));
        if (!again || *again != *parsed) {
            std::abort(); // loaded values that do not survive their own file form
        }
    }
    return 0;
}
