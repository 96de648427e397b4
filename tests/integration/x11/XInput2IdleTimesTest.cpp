// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/x11/XInput2IdleTimes.h"

#include "support/qt/PrivateBus.h"
#include "support/qt/X11TestTools.h"

#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace dorvo {
namespace {

using testing::runTool;
using testing::spinEventLoop;
using testing::waitUntil;
using Kind = InputEventType;

const std::vector<Kind> kAllKinds{
    Kind::KeyDown,     Kind::KeyUp,          Kind::FlagsChanged,     Kind::MouseMoved,        Kind::LeftMouseDown,
    Kind::LeftMouseUp, Kind::RightMouseDown, Kind::LeftMouseDragged, Kind::RightMouseDragged, Kind::OtherMouseDragged,
    Kind::ScrollWheel,
};

// A kind counts as just seen below this many seconds, and as never seen above the time since boot minus this.
constexpr double kRecent = 2.0;

bool neverSeen(const XInput2IdleTimes& idle, Kind kind) {
    return idle.secondsSinceLastEvent(kind) > testing::monotonicSeconds() - kRecent;
}

TEST(XInput2IdleTimesTest, EachKindOfInputResetsItsOwnIdleTime) {
    struct Case {
        const char* what;
        QStringList xdotool;
        std::set<Kind> seen;
    };
    const std::vector<Case> cases{
        {"a move", {"mousemove_relative", "--", "5", "-3"}, {Kind::MouseMoved}},
        // xdotool's absolute move warps the pointer: no device moved, but the pointer did (over the root).
        {"a warp", {"mousemove", "301", "302"}, {Kind::MouseMoved}},
        {"a key", {"key", "a"}, {Kind::KeyDown, Kind::KeyUp}},
        {"a modifier", {"key", "shift"}, {Kind::FlagsChanged}},
        {"a left click", {"click", "1"}, {Kind::LeftMouseDown, Kind::LeftMouseUp}},
        {"a right click", {"click", "3"}, {Kind::RightMouseDown}},
        {"a middle click", {"click", "2"}, {}},
        {"scrolling down", {"click", "5"}, {Kind::ScrollWheel}},
        {"scrolling sideways", {"click", "6"}, {Kind::ScrollWheel}},
        {"a left drag",
         {"mousedown", "1", "mousemove_relative", "4", "4", "mouseup", "1"},
         {Kind::LeftMouseDown, Kind::LeftMouseUp, Kind::LeftMouseDragged}},
        {"a right drag",
         {"mousedown", "3", "mousemove_relative", "4", "4", "mouseup", "3"},
         {Kind::RightMouseDown, Kind::RightMouseDragged}},
        {"a middle drag",
         {"mousedown", "2", "mousemove_relative", "4", "4", "mouseup", "2"},
         {Kind::OtherMouseDragged}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XInput2IdleTimes idle;
        ASSERT_EQ(idle.source(), XInput2IdleTimes::Source::XInput2);
        auto watch = idle.watch();
        ASSERT_TRUE(idle.watching());
        // The watch starts from the server's idle time (the case before typed or clicked), the same for every
        // kind; a kind counts as seen when its last input came after the tool started.
        const double start = testing::monotonicSeconds();
        auto seenSinceStart = [&](Kind kind) {
            return idle.secondsSinceLastEvent(kind) < testing::monotonicSeconds() - start;
        };
        ASSERT_TRUE(runTool("xdotool", c.xdotool));
        if (!c.seen.empty()) {
            EXPECT_TRUE(waitUntil([&] { return std::all_of(c.seen.begin(), c.seen.end(), seenSinceStart); }));
        } else {
            spinEventLoop(std::chrono::milliseconds(300));
        }
        for (Kind kind : kAllKinds) {
            EXPECT_EQ(seenSinceStart(kind), c.seen.count(kind) == 1) << static_cast<int>(kind);
        }
    }
}

TEST(XInput2IdleTimesTest, IdleTimeGrowsUntilTheNextInput) {
    XInput2IdleTimes idle;
    auto watch = idle.watch();
    ASSERT_TRUE(runTool("xdotool", {"mousemove_relative", "3", "3"}));
    ASSERT_TRUE(waitUntil([&] { return idle.secondsSinceLastEvent(Kind::MouseMoved) < kRecent; }));
    double first = idle.secondsSinceLastEvent(Kind::MouseMoved);
    spinEventLoop(std::chrono::milliseconds(300));
    double later = idle.secondsSinceLastEvent(Kind::MouseMoved);
    EXPECT_GE(later - first, 0.29);

    ASSERT_TRUE(runTool("xdotool", {"mousemove_relative", "--", "-3", "-3"}));
    // Asked right away, without the event loop having run: the answer still reflects the move.
    EXPECT_LT(idle.secondsSinceLastEvent(Kind::MouseMoved), later);
}

// Input counts from the server's timestamp: a key pressed while the program was busy for a second is a
// second old when it is finally read, not new (a late read must not look like input during our own move).
TEST(XInput2IdleTimesTest, InputReadLateCountsFromWhenItHappened) {
    XInput2IdleTimes idle;
    auto watch = idle.watch();
    ASSERT_TRUE(runTool("xdotool", {"key", "b"}));
    const double pressed = testing::monotonicSeconds();
    // Busy: nothing reads the connection meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    double seconds = idle.secondsSinceLastEvent(Kind::KeyDown);
    EXPECT_GE(seconds, 0.9);
    EXPECT_LE(seconds, testing::monotonicSeconds() - pressed + 0.5);
}

// Raw input is selected only while a watch lives; outside one every kind answers the server's idle counter,
// and the watch starts from it, so input just before the watch still counts.
TEST(XInput2IdleTimesTest, RawInputIsFollowedOnlyWhileWatched) {
    XInput2IdleTimes idle;
    EXPECT_FALSE(idle.watching());
    ASSERT_TRUE(runTool("xdotool", {"key", "c"}));
    EXPECT_LT(idle.secondsSinceLastEvent(Kind::MouseMoved), kRecent) << "the idle counter, for every kind";
    {
        auto first = idle.watch();
        auto second = idle.watch();
        EXPECT_TRUE(idle.watching());
        EXPECT_LT(idle.secondsSinceLastEvent(Kind::KeyDown), kRecent) << "the key before the watch";
        first.reset();
        EXPECT_TRUE(idle.watching()) << "one watch still lives";
    }
    EXPECT_FALSE(idle.watching());
    auto handle = std::make_unique<XInput2IdleTimes>();
    auto outliving = handle->watch();
    handle.reset();
    outliving.reset();
}

TEST(XInput2IdleTimesTest, WithoutXInput2TheScreenSaverCounterAnswersForEveryKind) {
    auto idle = XInput2IdleTimes::screenSaverOnlyForTesting(nullptr);
    ASSERT_EQ(idle->source(), XInput2IdleTimes::Source::ScreenSaver);
    ASSERT_TRUE(runTool("xdotool", {"key", "a"}));
    spinEventLoop(std::chrono::milliseconds(400));
    double sinceKey = idle->secondsSinceLastEvent(Kind::KeyDown);
    EXPECT_GE(sinceKey, 0.3);
    EXPECT_LT(sinceKey, kRecent);
    for (Kind kind : kAllKinds) {
        EXPECT_NEAR(idle->secondsSinceLastEvent(kind), sinceKey, 0.1) << static_cast<int>(kind);
    }
    ASSERT_TRUE(runTool("xdotool", {"mousemove_relative", "2", "2"}));
    EXPECT_LT(idle->secondsSinceLastEvent(Kind::MouseMoved), sinceKey);
}

TEST(XInput2IdleTimesTest, WithoutAServerEveryKindIsLarge) {
    XInput2IdleTimes idle(":9876");
    EXPECT_EQ(idle.source(), XInput2IdleTimes::Source::Absent);
    for (Kind kind : kAllKinds) {
        EXPECT_TRUE(neverSeen(idle, kind));
    }
}

} // namespace
} // namespace dorvo
