// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/GlobalShortcut.h"

#include "platform/sim/SimHotKeys.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace dorvo {
namespace {

constexpr std::uint32_t kW = 13;
constexpr std::uint32_t kSpace = 49;
constexpr std::uint32_t kCtrlOpt = 0x1800;
// Differs from the previous value by a single bit: 0x1800 | 0x0200 = 0x1A00.
constexpr std::uint32_t kCtrlOptShift = 0x1A00;

// W occurs with and without Shift, so the key code alone cannot tell the choices apart; the
// modifiers have to differ as well.
TEST(GlobalShortcutKeysTest, MapsEveryValue) {
    struct Case {
        Shortcut hotkey;
        std::uint32_t keyCode;
        std::uint32_t modifiers;
    };
    const Case cases[] = {{Shortcut::ControlOptionW, kW, kCtrlOpt},
                          {Shortcut::ControlOptionSpace, kSpace, kCtrlOpt},
                          {Shortcut::ControlOptionShiftW, kW, kCtrlOptShift}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(spelling(c.hotkey)));
        EXPECT_EQ(GlobalShortcut::keyCode(c.hotkey), c.keyCode);
        EXPECT_EQ(GlobalShortcut::modifiers(c.hotkey), c.modifiers);
    }
}

// The shortcut sits in a unique_ptr so that a test can destroy it halfway and look at what is left
// in the simulated service. The service is declared before it and therefore outlives it.
class GlobalShortcutTest : public ::testing::Test {
protected:
    GlobalShortcutTest() {
        shortcut->action = [this] { ++presses; };
    }

    SimHotKeys hotKeys;
    std::unique_ptr<GlobalShortcut> shortcut = std::make_unique<GlobalShortcut>(hotKeys);
    int presses = 0;
};

// The event handler belongs to the object's lifetime, a key only to a registration. That is why
// the handler count is 1 here with no key registered, and why it stays 1 after a refusal.
TEST_F(GlobalShortcutTest, CreatingInstallsTheHandlerOnly) {
    EXPECT_EQ(hotKeys.handlerCount(), 1);
    EXPECT_TRUE(hotKeys.registrations().empty());
    EXPECT_FALSE(shortcut->hasKey());
}

using Registration = GlobalShortcut::Registration;

TEST_F(GlobalShortcutTest, RegistersUnderItsIdentifierAndRunsTheAction) {
    ASSERT_EQ(shortcut->registerHotKey(Shortcut::ControlOptionSpace), Registration::Registered);
    ASSERT_EQ(hotKeys.registrations().size(), 1u);
    SimHotKeys::Registration r = hotKeys.registrations().front();
    EXPECT_EQ(r.keyCode, kSpace);
    EXPECT_EQ(r.modifiers, kCtrlOpt);
    EXPECT_EQ(r.signature, 0x444F5256u); // "DORV"
    EXPECT_EQ(r.id, 1u);
    EXPECT_TRUE(hotKeys.press(kSpace, kCtrlOpt));
    // A combination nobody registered is not handled and must not run the action, so the press
    // count stays at 1.
    EXPECT_FALSE(hotKeys.press(kW, kCtrlOpt));
    EXPECT_EQ(presses, 1);
}

TEST_F(GlobalShortcutTest, ChangingTheKeyDropsTheOldOne) {
    shortcut->registerHotKey(Shortcut::ControlOptionW);
    ASSERT_EQ(shortcut->registerHotKey(Shortcut::ControlOptionShiftW), Registration::Registered);
    // The old combination is dead as soon as the new one is registered; there is at most one key
    // per shortcut.
    EXPECT_FALSE(hotKeys.press(kW, kCtrlOpt));
    EXPECT_TRUE(hotKeys.press(kW, kCtrlOptShift));
    EXPECT_EQ(hotKeys.registrations().size(), 1u);
    EXPECT_EQ(presses, 1);
}

TEST_F(GlobalShortcutTest, NoneRegistersNothing) {
    shortcut->registerHotKey(Shortcut::ControlOptionW);
    // Registered here means that the choice was carried out, not that a key exists: the old key is
    // dropped and none takes its place.
    EXPECT_EQ(shortcut->registerHotKey(Shortcut::None), Registration::Registered);
    EXPECT_TRUE(hotKeys.registrations().empty());
    EXPECT_FALSE(shortcut->hasKey());
}

TEST_F(GlobalShortcutTest, RefusalLeavesNoKeyAtAll) {
    shortcut->registerHotKey(Shortcut::ControlOptionW);
    // Marks the combination as taken by someone else, so that registering it is refused.
    hotKeys.setTaken(kSpace, kCtrlOpt, true);
    EXPECT_EQ(shortcut->registerHotKey(Shortcut::ControlOptionSpace), Registration::Refused);
    EXPECT_TRUE(hotKeys.registrations().empty());
    // The previous key was dropped before the new one was tried, and a refusal does not bring it
    // back.
    EXPECT_FALSE(hotKeys.press(kW, kCtrlOpt));
    EXPECT_EQ(hotKeys.handlerCount(), 1);
}

TEST_F(GlobalShortcutTest, DestructionUnregistersAndRemovesTheHandler) {
    shortcut->registerHotKey(Shortcut::ControlOptionW);
    shortcut.reset();
    EXPECT_TRUE(hotKeys.registrations().empty());
    EXPECT_EQ(hotKeys.handlerCount(), 0);
    EXPECT_FALSE(hotKeys.press(kW, kCtrlOpt));
}

TEST_F(GlobalShortcutTest, ActionMayDropTheShortcut) {
    shortcut->registerHotKey(Shortcut::ControlOptionW);
    // The action destroys the very shortcut that is running it. The increment after the reset
    // still uses the captured pointer, so the test depends on the callable staying alive until it
    // returns.
    shortcut->action = [this] {
        shortcut.reset();
        ++presses;
    };
    EXPECT_TRUE(hotKeys.press(kW, kCtrlOpt));
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(hotKeys.handlerCount(), 0);
}

// A service that answers later: the registration is pending, holds no key, and the verdict reaches `verdict`
// once; a verdict for a request replaced since, or for a shortcut destroyed, never runs anything.
TEST_F(GlobalShortcutTest, AVerdictThatComesLaterReachesTheVerdictHandlerOnce) {
    std::vector<bool> verdicts;
    shortcut->verdict = [&verdicts](bool registered) { verdicts.push_back(registered); };
    // From here on registerHotKey returns Pending, and the result arrives only with
    // answerRequests.
    hotKeys.setAnswersLater(true);
    ASSERT_EQ(shortcut->registerHotKey(Shortcut::ControlOptionW), Registration::Pending);
    EXPECT_TRUE(shortcut->pending());
    EXPECT_FALSE(shortcut->hasKey());
    hotKeys.answerRequests();
    EXPECT_EQ(verdicts, std::vector<bool>{true});
    EXPECT_TRUE(shortcut->hasKey());
    EXPECT_TRUE(hotKeys.press(kW, kCtrlOpt));
    EXPECT_EQ(presses, 1);

    hotKeys.setTaken(kSpace, kCtrlOpt, true);
    ASSERT_EQ(shortcut->registerHotKey(Shortcut::ControlOptionSpace), Registration::Pending);
    // The old key is gone while the new request still waits, so for that time no key works at all.
    EXPECT_FALSE(hotKeys.press(kW, kCtrlOpt));
    hotKeys.answerRequests();
    // A refusal that comes later arrives as false through the verdict handler, where an immediate
    // one is returned as Refused.
    EXPECT_EQ(verdicts, (std::vector<bool>{true, false}));
    EXPECT_FALSE(shortcut->hasKey());
    EXPECT_FALSE(shortcut->pending());

    shortcut->registerHotKey(Shortcut::ControlOptionW);
    ASSERT_EQ(shortcut->registerHotKey(Shortcut::ControlOptionShiftW), Registration::Pending);
    // The second request took the place of the first, so one is waiting and not two.
    EXPECT_EQ(hotKeys.waitingRequests(), 1);
    // Destroying the shortcut withdraws its waiting request; answering afterwards adds no verdict
    // and leaves no registration.
    shortcut.reset();
    EXPECT_EQ(hotKeys.waitingRequests(), 0);
    hotKeys.answerRequests();
    EXPECT_EQ(verdicts, (std::vector<bool>{true, false}));
    EXPECT_TRUE(hotKeys.registrations().empty());
}

} // namespace
} // namespace dorvo
