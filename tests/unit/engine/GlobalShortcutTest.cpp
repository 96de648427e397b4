#include "engine/GlobalShortcut.h"

#include "platform/sim/SimHotKeys.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace dorvo {
namespace {

constexpr std::uint32_t kW = 13;
constexpr std::uint32_t kSpace = 49;
constexpr std::uint32_t kCtrlOpt = 0x1800;
constexpr std::uint32_t kCtrlOptShift = 0x1A00;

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

class GlobalShortcutTest : public ::testing::Test {
protected:
    GlobalShortcutTest() {
        shortcut->action = [this] { ++presses; };
    }

    SimHotKeys hotKeys;
    std::unique_ptr<GlobalShortcut> shortcut = std::make_unique<GlobalShortcut>(hotKeys);
    int presses = 0;
};

TEST_F(GlobalShortcutTest, CreatingInstallsTheHandlerOnly) {
    EXPECT_EQ(hotKeys.handlerCount(), 1);
    EXPECT_TRUE(hotKeys.registrations().empty());
    EXPECT_FALSE(shortcut->hasKey());
}

TEST_F(GlobalShortcutTest, RegistersUnderItsIdentifierAndRunsTheAction) {
    ASSERT_TRUE(shortcut->registerHotKey(Shortcut::ControlOptionSpace));
    ASSERT_EQ(hotKeys.registrations().size(), 1u);
    SimHotKeys::Registration r = hotKeys.registrations().front();
    EXPECT_EQ(r.keyCode, kSpace);
    EXPECT_EQ(r.modifiers, kCtrlOpt);
    EXPECT_EQ(r.signature, 0x444F5256u); // "DORV"
    EXPECT_EQ(r.id, 1u);
    EXPECT_TRUE(hotKeys.press(kSpace, kCtrlOpt));
    EXPECT_FALSE(hotKeys.press(kW, kCtrlOpt));
    EXPECT_EQ(presses, 1);
}

TEST_F(GlobalShortcutTest, ChangingTheKeyDropsTheOldOne) {
    shortcut->registerHotKey(Shortcut::ControlOptionW);
    ASSERT_TRUE(shortcut->registerHotKey(Shortcut::ControlOptionShiftW));
    EXPECT_FALSE(hotKeys.press(kW, kCtrlOpt));
    EXPECT_TRUE(hotKeys.press(kW, kCtrlOptShift));
    EXPECT_EQ(hotKeys.registrations().size(), 1u);
    EXPECT_EQ(presses, 1);
}

TEST_F(GlobalShortcutTest, NoneRegistersNothing) {
    shortcut->registerHotKey(Shortcut::ControlOptionW);
    EXPECT_TRUE(shortcut->registerHotKey(Shortcut::None));
    EXPECT_TRUE(hotKeys.registrations().empty());
    EXPECT_FALSE(shortcut->hasKey());
}

TEST_F(GlobalShortcutTest, RefusalLeavesNoKeyAtAll) {
    shortcut->registerHotKey(Shortcut::ControlOptionW);
    hotKeys.setTaken(kSpace, kCtrlOpt, true);
    EXPECT_FALSE(shortcut->registerHotKey(Shortcut::ControlOptionSpace));
    EXPECT_TRUE(hotKeys.registrations().empty());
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
    shortcut->action = [this] {
        shortcut.reset();
        ++presses;
    };
    EXPECT_TRUE(hotKeys.press(kW, kCtrlOpt));
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(hotKeys.handlerCount(), 0);
}

} // namespace
} // namespace dorvo
