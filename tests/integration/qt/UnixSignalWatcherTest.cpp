// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/qt/UnixSignalWatcher.h"

#include "support/qt/PrivateBus.h"

#include <csignal>
#include <gtest/gtest.h>
#include <vector>

namespace dorvo {
namespace {

using namespace std::chrono_literals;

// Checks that signals raised while the watcher lives reach its callback through the event loop, in
// the order raised, and that destroying the watcher restores the earlier handling.
TEST(UnixSignalWatcherTest, SignalsArriveOnTheEventLoopInOrderAndTheOldHandlersComeBack) {
    std::vector<int> seen;
    {
        UnixSignalWatcher watcher({SIGTERM, SIGINT, SIGHUP}, [&](int number) { seen.push_back(number); });
        ::raise(SIGTERM);
        ::raise(SIGHUP);
        ::raise(SIGINT);
        EXPECT_TRUE(seen.empty()); // nothing runs inside the signal handler
        ASSERT_TRUE(dorvo::testing::waitUntil([&] { return seen.size() == 3; }, 2s));
    }
    EXPECT_EQ(seen, (std::vector<int>{SIGTERM, SIGHUP, SIGINT}));
    struct sigaction current {};
    // With a null new action, sigaction only reports the current one. SIG_DFL assumes SIGTERM had
    // its default handling before.
    sigaction(SIGTERM, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
}

} // namespace
} // namespace dorvo
