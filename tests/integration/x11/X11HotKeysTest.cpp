// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/x11/X11HotKeys.h"

#include "support/qt/PrivateBus.h"
#include "support/qt/X11TestTools.h"

#include <gtest/gtest.h>

namespace dorvo {
namespace {

using testing::othersCanGrabKey;
using testing::runTool;
using testing::spinEventLoop;
using testing::waitUntil;

constexpr std::uint32_t kW = 13;
constexpr std::uint32_t kSpace = 49;
constexpr std::uint32_t kControlOption = 0x1800;
constexpr std::uint32_t kControlOptionShift = 0x1A00;
constexpr std::uint32_t kSignature = 0x444F5256;

// Core modifier bits of the X protocol.
constexpr unsigned kShift = 1u << 0;
constexpr unsigned kLock = 1u << 1;
constexpr unsigned kControl = 1u << 2;
constexpr unsigned kMod1 = 1u << 3;
constexpr unsigned kMod2 = 1u << 4; // Num Lock on the test server

// Presses a combination with xdotool and gives the backend time to see it.
bool press(const QString& keys) {
    return runTool("xdotool", {"key", keys});
}

// Waits long enough for a press that should not arrive.
void settle() {
    spinEventLoop(std::chrono::milliseconds(300));
}

// Turns a lock key on for the test and off again at its end.
struct LockOn {
    explicit LockOn(QString key) : key_(std::move(key)) { EXPECT_TRUE(press(key_)); }
    ~LockOn() { press(key_); }
    QString key_;
};

struct Counter {
    int presses = 0;
    std::unique_ptr<Subscription> handler;
    explicit Counter(HotKeys& keys) : handler(keys.installHandler([this] { ++presses; })) {}
};

TEST(X11HotKeysTest, ARegisteredCombinationRunsTheHandlerWhateverTheLocks) {
    X11HotKeys keys;
    Counter counter(keys);
    auto key = keys.registerHotKey(kW, kControlOption, kSignature, 1);
    ASSERT_TRUE(key);

    ASSERT_TRUE(press("ctrl+alt+w"));
    ASSERT_TRUE(waitUntil([&] { return counter.presses == 1; }));
    {
        LockOn numLock("Num_Lock");
        ASSERT_TRUE(press("ctrl+alt+w"));
        ASSERT_TRUE(waitUntil([&] { return counter.presses == 2; }));
        LockOn capsLock("Caps_Lock");
        ASSERT_TRUE(press("ctrl+alt+w"));
        ASSERT_TRUE(waitUntil([&] { return counter.presses == 3; }));
    }
    {
        LockOn capsLock("Caps_Lock");
        ASSERT_TRUE(press("ctrl+alt+w"));
        ASSERT_TRUE(waitUntil([&] { return counter.presses == 4; }));
    }

    // Other combinations are not ours: the key alone, an extra modifier, another key.
    for (const char* other : {"w", "ctrl+w", "ctrl+alt+shift+w", "ctrl+alt+space"}) {
        ASSERT_TRUE(press(other));
    }
    settle();
    EXPECT_EQ(counter.presses, 4);
}

TEST(X11HotKeysTest, EachCombinationOfTheTableCanBeRegistered) {
    struct Case {
        std::uint32_t keyCode;
        std::uint32_t modifiers;
        const char* keys;
    };
    for (const Case& c : {Case{kW, kControlOption, "ctrl+alt+w"}, Case{kSpace, kControlOption, "ctrl+alt+space"},
                          Case{kW, kControlOptionShift, "ctrl+alt+shift+w"}}) {
        X11HotKeys keys;
        Counter counter(keys);
        auto key = keys.registerHotKey(c.keyCode, c.modifiers, kSignature, 1);
        ASSERT_TRUE(key) << c.keys;
        ASSERT_TRUE(press(c.keys));
        EXPECT_TRUE(waitUntil([&] { return counter.presses == 1; })) << c.keys;
    }
}

TEST(X11HotKeysTest, RefusesWhatItCannotGrab) {
    X11HotKeys keys;
    EXPECT_FALSE(keys.registerHotKey(0, kControlOption, kSignature, 1));   // a key it does not know
    EXPECT_FALSE(keys.registerHotKey(kW, 0x1800 | 0x0100, kSignature, 1)); // the command bit
    X11HotKeys noServer(":9876");
    EXPECT_FALSE(noServer.registerHotKey(kW, kControlOption, kSignature, 1));

    // The same combination twice from one application: the second would be freed with the first.
    auto first = keys.registerHotKey(kW, kControlOption, kSignature, 1);
    ASSERT_TRUE(first);
    EXPECT_FALSE(keys.registerHotKey(kW, kControlOption, kSignature, 1));
}

TEST(X11HotKeysTest, ACombinationHeldByAnotherClientIsRefusedUntilItIsFreed) {
    X11HotKeys holder;
    Counter holderPresses(holder);
    auto held = holder.registerHotKey(kW, kControlOption, kSignature, 1);
    ASSERT_TRUE(held);

    X11HotKeys other;
    Counter otherPresses(other);
    EXPECT_FALSE(other.registerHotKey(kW, kControlOption, kSignature, 1));
    // The refusal left no grab of its own behind, so the holder still gets every press.
    ASSERT_TRUE(press("ctrl+alt+w"));
    ASSERT_TRUE(waitUntil([&] { return holderPresses.presses == 1; }));

    held.reset();
    EXPECT_TRUE(othersCanGrabKey("w", kControl | kMod1));
    auto taken = other.registerHotKey(kW, kControlOption, kSignature, 1);
    ASSERT_TRUE(taken);
    ASSERT_TRUE(press("ctrl+alt+w"));
    ASSERT_TRUE(waitUntil([&] { return otherPresses.presses == 1; }));
    EXPECT_EQ(holderPresses.presses, 1);
}

TEST(X11HotKeysTest, ARefusalPartWayThroughTheLockVariantsLeavesNoGrab) {
    // Another client holds only the Num Lock variant: the plain and Caps Lock grabs succeed, that one fails.
    X11HotKeys keys;
    {
        testing::ForeignKeyGrab numLockVariant("w", kControl | kMod1 | kMod2);
        EXPECT_FALSE(keys.registerHotKey(kW, kControlOption, kSignature, 1));
    }
    // Checked while the refused service still holds its connection (closing it would free any grab).
    EXPECT_TRUE(othersCanGrabKey("w", kControl | kMod1));
    EXPECT_TRUE(othersCanGrabKey("w", kControl | kMod1 | kLock));
    EXPECT_TRUE(keys.registerHotKey(kW, kControlOption, kSignature, 1));
}

TEST(X11HotKeysTest, EndingTheKeyOrTheHandlerStopsThePresses) {
    X11HotKeys keys;
    Counter counter(keys);
    auto key = keys.registerHotKey(kSpace, kControlOption, kSignature, 1);
    ASSERT_TRUE(key);

    counter.handler.reset();
    ASSERT_TRUE(press("ctrl+alt+space"));
    settle();
    EXPECT_EQ(counter.presses, 0);

    counter.handler = keys.installHandler([&] { ++counter.presses; });
    key.reset();
    EXPECT_TRUE(othersCanGrabKey("space", kControl | kMod1));
    ASSERT_TRUE(press("ctrl+alt+space"));
    settle();
    EXPECT_EQ(counter.presses, 0);
}

TEST(X11HotKeysTest, DestroyingTheServiceFreesItsCombinationsAndOutlivedKeys) {
    auto keys = std::make_unique<X11HotKeys>();
    auto key = keys->registerHotKey(kW, kControlOptionShift, kSignature, 1);
    ASSERT_TRUE(key);
    EXPECT_FALSE(othersCanGrabKey("w", kControl | kMod1 | kShift));
    keys.reset();
    EXPECT_TRUE(othersCanGrabKey("w", kControl | kMod1 | kShift));
    key.reset(); // a key that outlives its service ends quietly
}

TEST(X11HotKeysTest, HoldingTheCombinationDownIsOnePress) {
    X11HotKeys keys;
    Counter counter(keys);
    auto key = keys.registerHotKey(kW, kControlOption, kSignature, 1);
    ASSERT_TRUE(key);
    ASSERT_TRUE(runTool("xdotool", {"keydown", "ctrl+alt+w"}));
    // Longer than the server's auto-repeat delay (660 ms by default), so repeats arrive.
    spinEventLoop(std::chrono::milliseconds(1000));
    ASSERT_TRUE(runTool("xdotool", {"keyup", "ctrl+alt+w"}));
    settle();
    EXPECT_EQ(counter.presses, 1);
    ASSERT_TRUE(press("ctrl+alt+w"));
    EXPECT_TRUE(waitUntil([&] { return counter.presses == 2; }));
}

} // namespace
} // namespace dorvo
