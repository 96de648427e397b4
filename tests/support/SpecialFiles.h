// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>

namespace dorvo::testing {

// Makes a FIFO at `path` (its folder first when missing). False when it cannot be made.
bool makeFifo(const std::filesystem::path& path);

// Runs `work` on this thread while a watchdog waits up to `limit`. A FIFO opened for reading without a writer
// blocks for ever; so when `work` is still running then, the watchdog opens `fifo` for writing and closes it
// again, which ends such a wait. True when `work` finished within `limit` by itself.
bool finishesWithoutWaitingOn(const std::filesystem::path& fifo, const std::function<void()>& work,
                              std::chrono::seconds limit = std::chrono::seconds(10));

} // namespace dorvo::testing
