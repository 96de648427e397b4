// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/SpecialFiles.h"

#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace dorvo::testing {

// Makes FIFOs and runs work that might block on one. The work stays on the calling thread, while a
// watchdog thread sleeps on a condition variable until it is told of the end or the limit passes.
// The two share `done` under the mutex.
bool makeFifo(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    return ::mkfifo(path.c_str(), 0600) == 0;
}

bool finishesWithoutWaitingOn(const std::filesystem::path& fifo, const std::function<void()>& work,
                              std::chrono::seconds limit) {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    bool freed = false;
    // The watchdog frees a reader that waits for a writer, so that the test can end.
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        // Returns the predicate's value, so true means the work ended in time, even if the wake-up
        // came right at the limit.
        if (changed.wait_for(lock, limit, [&] { return done; })) {
            return;
        }
        freed = true;
        // Repeats every 100 ms because the work may open the FIFO more than once. The lock is
        // released around the open so that the main thread can set `done`.
        while (!done) {
            lock.unlock();
            // O_NONBLOCK makes the open fail at once when nobody is reading, so the watchdog
            // cannot block here itself.
            int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
            }
            lock.lock();
            changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return done; });
        }
    });
    work();
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    changed.notify_all();
    watchdog.join();
    // `freed` can be read without the lock, since the watchdog has been joined.
    return !freed;
}

} // namespace dorvo::testing
