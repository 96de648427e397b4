// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/x11/X11PointerEvents.h"

#include "platform/linux/x11/XTestAccessibility.h"
#include "support/qt/PrivateBus.h"
#include "support/qt/X11TestTools.h"

#include <QRegularExpression>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace dorvo {
namespace {

using testing::runTool;

// A display number no server listens on.
constexpr const char* kNoServer = ":9876";

// A second opinion on the pointer's position, independent of the class under test. Empty when the
// tool fails or its output holds no coordinates, so a comparison with an expected point then
// fails.
std::optional<DisplayPoint> xdotoolLocation() {
    QString output;
    if (!runTool("xdotool", {"getmouselocation"}, &output)) {
        return std::nullopt;
    }
    auto match = QRegularExpression(R"(x:(-?\d+) y:(-?\d+))").match(output);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return DisplayPoint{match.captured(1).toDouble(), match.captured(2).toDouble()};
}

// Releases the buttons a test pressed, whatever happens to the test.
struct ButtonsReleased {
    // Runs on a failed ASSERT too, since that returns from the test. Button state lives in the
    // server, so a button left down would carry over into later tests.
    ~ButtonsReleased() {
        for (const char* button : {"1", "2", "3"}) {
            runTool("xdotool", {"mouseup", button});
        }
    }
};

TEST(X11PointerEventsTest, PostedMovesLandWhereAskedInWholePixels) {
    X11PointerEvents pointer;
    struct Case {
        DisplayPoint asked;
        DisplayPoint landed;
    };
    // Fractions go to the nearest pixel, not down: 1000.4 becomes 1000 and 20.6 becomes 21.
    for (const Case& c : {Case{{123, 456}, {123, 456}}, Case{{1000.4, 20.6}, {1000, 21}},
                          Case{{1919, 1079}, {1919, 1079}}, Case{{12, 12}, {12, 12}}}) {
        std::optional<PointerMove> move = pointer.makeMouseMoved(c.asked);
        ASSERT_TRUE(move) << c.asked.x << "," << c.asked.y;
        // The rounding is already visible in the move before it is posted.
        EXPECT_EQ(move->to, c.landed);
        pointer.post(*move);
        EXPECT_EQ(pointer.location(), std::optional(c.landed));
        EXPECT_EQ(xdotoolLocation(), std::optional(c.landed));
    }
}

TEST(X11PointerEventsTest, ReadsWhereTheUserPutThePointer) {
    X11PointerEvents pointer;
    // Moved by another client, so the answer cannot come from a position remembered from a post.
    ASSERT_TRUE(runTool("xdotool", {"mousemove", "321", "654"}));
    EXPECT_EQ(pointer.location(), std::optional(DisplayPoint{321, 654}));
}

// X carries coordinates as signed 16-bit numbers, -32768 to 32767, so 1e9 and -1e6 do not fit, and
// NaN and infinity have no integer form. One bad coordinate is enough to refuse the move.
TEST(X11PointerEventsTest, MakesNoMoveTheProtocolCannotCarry) {
    X11PointerEvents pointer;
    double nan = std::numeric_limits<double>::quiet_NaN();
    for (DisplayPoint to : {DisplayPoint{1e9, 10}, DisplayPoint{10, -1e6}, DisplayPoint{nan, 10},
                            DisplayPoint{10, std::numeric_limits<double>::infinity()}}) {
        EXPECT_FALSE(pointer.makeMouseMoved(to)) << to.x << "," << to.y;
    }
}

// X numbers the buttons left 1, middle 2, right 3, while the mask has left in bit 0, right in bit
// 1 and middle in bit 2. Pressing 1 and then 3 therefore gives 0b011, and adding 2 gives 0b111.
TEST(X11PointerEventsTest, HeldButtonsAreLeftRightMiddleBits) {
    X11PointerEvents pointer;
    ButtonsReleased released;
    EXPECT_EQ(pointer.pressedMouseButtons(), 0u);
    ASSERT_TRUE(runTool("xdotool", {"mousedown", "1"}));
    EXPECT_EQ(pointer.pressedMouseButtons(), 0b001u);
    ASSERT_TRUE(runTool("xdotool", {"mousedown", "3"}));
    EXPECT_EQ(pointer.pressedMouseButtons(), 0b011u);
    ASSERT_TRUE(runTool("xdotool", {"mousedown", "2"}));
    EXPECT_EQ(pointer.pressedMouseButtons(), 0b111u);
    ASSERT_TRUE(runTool("xdotool", {"mouseup", "1"}));
    EXPECT_EQ(pointer.pressedMouseButtons(), 0b110u);
    ASSERT_TRUE(runTool("xdotool", {"mouseup", "2"}));
    ASSERT_TRUE(runTool("xdotool", {"mouseup", "3"}));
    EXPECT_EQ(pointer.pressedMouseButtons(), 0u);
}

// The movement step tells its own move apart by when the session saw it: within 0.2 s of the post.
TEST(X11PointerEventsTest, AnOwnMoveCountsAsMouseMovedAtTheMomentOfPosting) {
    X11PointerEvents pointer;
    // Held to the end of the test, so the posted move happens while input is being watched.
    auto watch = pointer.watchInput();
    ASSERT_TRUE(runTool("xdotool", {"mousemove", "500", "500"}));
    // Longer than the 0.2 s limit below, so the xdotool move is too old to be mistaken for the
    // posted one.
    testing::spinEventLoop(std::chrono::milliseconds(300));
    double posted = testing::monotonicSeconds();
    pointer.post(*pointer.makeMouseMoved({503, 500}));
    double seen = 0;
    ASSERT_TRUE(testing::waitUntil([&] {
        double seconds = pointer.secondsSinceLastEvent(InputEventType::MouseMoved);
        // Turns an age into a moment: asked at 100.05 with an age of 0.04, the move was seen at
        // 100.01. Each try overwrites it, so the value kept belongs to the try that passed.
        seen = testing::monotonicSeconds() - seconds;
        return seconds < 0.2;
    }));
    EXPECT_LT(std::abs(seen - posted), 0.2);
    EXPECT_EQ(pointer.location(), std::optional(DisplayPoint{503, 500}));
}

TEST(X11PointerEventsTest, WithoutAServerNothingIsReadOrMade) {
    X11PointerEvents pointer(kNoServer);
    EXPECT_FALSE(pointer.location());
    EXPECT_FALSE(pointer.makeMouseMoved({10, 10}));
    EXPECT_EQ(pointer.pressedMouseButtons(), 0u);
    // Built by hand because makeMouseMoved gives none here; the call only has to return.
    pointer.post(PointerMove{.to = {10, 10}, .by = std::nullopt});
    // With no server to ask, input reads as long past rather than recent.
    EXPECT_GT(pointer.secondsSinceLastEvent(InputEventType::KeyDown), 1.0);
}

TEST(XTestAccessibilityTest, TrustedWhereTheServerOffersXTest) {
    XTestAccessibility accessibility;
    EXPECT_TRUE(accessibility.isProcessTrusted());
    // Prompting leaves the answer as it was, both here and without a server below.
    accessibility.promptForTrust();
    EXPECT_TRUE(accessibility.isProcessTrusted());

    XTestAccessibility nowhere(kNoServer);
    EXPECT_FALSE(nowhere.isProcessTrusted());
    nowhere.promptForTrust();
    EXPECT_FALSE(nowhere.isProcessTrusted());
}

} // namespace
} // namespace dorvo
