// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/linux/posix/JsonFileDefaults.h"

#include <cerrno>
#include <sys/stat.h>

namespace dorvo::testing {

enum class Call { stat, open, fstat, read };

// The real read calls of the settings store, with one of them failing with `error` while `failing` is set (or
// `failures` more times). `attempts` counts the calls of that kind.
struct FailingReads {
    Call call;
    int error;
    bool failing = true;
    int failures = -1; // -1: as long as `failing` is set
    int attempts = 0;

    bool failNow(Call made) {
        if (made != call) {
            return false;
        }
        ++attempts;
        if (!failing || failures == 0) {
            return false;
        }
        if (failures > 0) {
            --failures;
        }
        errno = error;
        return true;
    }

    StoreReadCalls calls() {
        auto real = StoreReadCalls::system();
        StoreReadCalls calls = real;
        calls.stat = [this, real](const char* path, struct stat* info) {
            return failNow(Call::stat) ? -1 : real.stat(path, info);
        };
        calls.open = [this, real](const char* path, int flags) {
            return failNow(Call::open) ? -1 : real.open(path, flags);
        };
        calls.fstat = [this, real](int fd, struct stat* info) {
            return failNow(Call::fstat) ? -1 : real.fstat(fd, info);
        };
        calls.read = [this, real](int fd, void* buffer, std::size_t count) -> ssize_t {
            return failNow(Call::read) ? -1 : real.read(fd, buffer, count);
        };
        return calls;
    }
};

inline const char* callName(Call call) {
    switch (call) {
    case Call::stat:
        return "stat";
    case Call::open:
        return "open";
    case Call::fstat:
        return "fstat";
    case Call::read:
        return "read";
    }
    return "?";
}

} // namespace dorvo::testing
