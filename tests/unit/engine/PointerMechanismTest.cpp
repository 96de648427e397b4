// SPDX-License-Identifier: GPL-3.0-or-later
// A desktop where nothing at all can move the pointer (a Wayland compositor without any pointer mechanism)
// is not a missing permission: there is nothing to grant. A pointer-moving shift works there, holding the
// sleep assertion as quiet mode does, never claims to nudge, and says why the pointer stays still. A missing
// permission (something could move the pointer once allowed) keeps its own behaviour. A session that hides
// the user's input keeps the shift and its hold but never nudges meanwhile. Also: a session that
// offers no global hot key says so instead of promising one.
#include "support/EngineFixture.h"

#include <gtest/gtest.h>

namespace dorvo::testing {
namespace {

class PointerMechanismTest : public EngineFixture {
protected:
    void SetUp() override {
        sim.defaults().setBool("startupTipDismissed", true);
        launch();
    }
    void withoutMechanism() { sim.accessibility().setPointerMechanism(false); }
    const PlatformTexts& texts() { return sim.texts(); }
};

enum class Pointer { Granted, NotGranted, NoMechanism };

struct ModeCase {
    Mode mode;
    Pointer pointer;
    bool running;
    bool held;
    bool movementTimer;
    // Empty: the platform's text for a shift that cannot move the pointer.
    std::string status;
};

// Guards against a pointer-moving shift that either claims to work while nothing moves, or refuses to keep
// the machine awake where no permission could ever help.
TEST_F(PointerMechanismTest, EachModeWorksHoldsAndMovesAsThePointerAllows) {
    const std::string clock = "Dorvo's on the clock.";
    const std::string permission = "Accessibility permission required.";
    const ModeCase cases[] = {
        {.mode = Mode::Wiggle,
         .pointer = Pointer::Granted,
         .running = true,
         .held = false,
         .movementTimer = true,
         .status = clock},
        {.mode = Mode::Wiggle,
         .pointer = Pointer::NotGranted,
         .running = false,
         .held = false,
         .movementTimer = false,
         .status = permission},
        {.mode = Mode::Wiggle,
         .pointer = Pointer::NoMechanism,
         .running = true,
         .held = true,
         .movementTimer = false,
         .status = ""},
        {.mode = Mode::Both,
         .pointer = Pointer::Granted,
         .running = true,
         .held = true,
         .movementTimer = true,
         .status = clock},
        {.mode = Mode::Both,
         .pointer = Pointer::NotGranted,
         .running = false,
         .held = false,
         .movementTimer = false,
         .status = permission},
        {.mode = Mode::Both,
         .pointer = Pointer::NoMechanism,
         .running = true,
         .held = true,
         .movementTimer = false,
         .status = ""},
        {.mode = Mode::QuietKeepAwake,
         .pointer = Pointer::Granted,
         .running = true,
         .held = true,
         .movementTimer = false,
         .status = clock},
        {.mode = Mode::QuietKeepAwake,
         .pointer = Pointer::NotGranted,
         .running = true,
         .held = true,
         .movementTimer = false,
         .status = clock},
        {.mode = Mode::QuietKeepAwake,
         .pointer = Pointer::NoMechanism,
         .running = true,
         .held = true,
         .movementTimer = false,
         .status = clock},
    };
    controller->setInterval(5);
    for (const ModeCase& c : cases) {
        const std::string label = std::string(spelling(c.mode)) + " / " + std::to_string(static_cast<int>(c.pointer));
        sim.accessibility().setTrusted(c.pointer == Pointer::Granted);
        sim.accessibility().setPointerMechanism(c.pointer != Pointer::NoMechanism);
        useMode(c.mode);
        const std::size_t posted = sim.pointerEvents().posted().size();
        activateFromPanel();
        const std::string status = c.status.empty() ? texts().pointerUnavailableStatus : c.status;
        advance(60); // automation ticks and, where it runs, the movement timer
        EXPECT_TRUE(controller->hasSession()) << label;
        EXPECT_EQ(controller->running(), c.running) << label;
        EXPECT_EQ(controller->statusText(), status) << label;
        EXPECT_EQ(sim.powerManagement().held().size(), c.held ? 1u : 0u) << label;
        EXPECT_EQ(timersWith(5, true), c.movementTimer ? 1 : 0) << label;
        EXPECT_EQ(controller->pointerMechanism(), c.pointer != Pointer::NoMechanism) << label;
        if (c.pointer == Pointer::NoMechanism) {
            EXPECT_EQ(sim.pointerEvents().posted().size(), posted) << label;
            EXPECT_FALSE(controller->trusted()) << label;
        }
        controller->stop("Dorvo's on smoko.");
        EXPECT_TRUE(sim.powerManagement().held().empty()) << label;
    }
}

// The "Wiggle" hold is the quiet one: no display hold unless the display setting asks for it.
TEST_F(PointerMechanismTest, AWiggleShiftWithoutMechanismHoldsTheQuietAssertion) {
    withoutMechanism();
    useMode(Mode::Wiggle);
    activateFromPanel();
    ASSERT_EQ(sim.powerManagement().held().size(), 1u);
    EXPECT_EQ(sim.powerManagement().held().begin()->second.type, AssertionType::PreventUserIdleSystemSleep);
    setPreferences([](Preferences& p) { p.displayAwake = true; });
    ASSERT_EQ(sim.powerManagement().held().size(), 1u);
    EXPECT_EQ(sim.powerManagement().held().begin()->second.type, AssertionType::PreventUserIdleDisplaySleep);
}

// The panel's button starts the shift at once (there is no permission to prompt for), opening the panel does
// not end it, and what the user reads never promises a nudge.
TEST_F(PointerMechanismTest, ThePanelStartsAndKeepsTheShiftAndSaysWhy) {
    withoutMechanism();
    useMode(Mode::Wiggle);
    controller->setInterval(45);
    std::size_t alerts = sim.userInterface().alerts().size();
    clickInPanel();
    controller->toggleRunning();
    EXPECT_EQ(sim.userInterface().alerts().size(), alerts);
    EXPECT_TRUE(controller->running());
    EXPECT_EQ(controller->sessionSummary(), "Wiggle • no cursor movement");
    ASSERT_TRUE(sim.userInterface().statusItemPresentation());
    EXPECT_EQ(sim.userInterface().statusItemPresentation()->tooltip, texts().pointerUnavailableStatus);

    sim.userInterface().closePopover();
    sim.userInterface().clickStatusItem();
    EXPECT_TRUE(sim.userInterface().popoverShown());
    EXPECT_TRUE(controller->running());
    EXPECT_EQ(controller->statusText(), texts().pointerUnavailableStatus);

    // With a mechanism the tooltip and summary name the rhythm as before.
    sim.accessibility().setPointerMechanism(true);
    controller->reconcile(now());
    EXPECT_EQ(controller->sessionSummary(), "Wiggle • every 45 seconds");
    EXPECT_EQ(sim.userInterface().statusItemPresentation()->tooltip, "Dorvo's on the clock. • every 45s");
}

// A pointer mechanism that goes away under a working shift: the next movement step finds it gone, and the
// shift goes on holding the assertion instead of moving.
TEST_F(PointerMechanismTest, AMechanismLostWhileWorkingTurnsTheShiftQuiet) {
    useMode(Mode::Wiggle);
    controller->setInterval(5);
    activateFromPanel();
    ASSERT_EQ(timersWith(5, true), 1);
    ASSERT_TRUE(sim.powerManagement().held().empty());
    withoutMechanism();
    std::size_t posted = sim.pointerEvents().posted().size();
    advance(5);
    EXPECT_EQ(sim.pointerEvents().posted().size(), posted);
    EXPECT_TRUE(controller->running());
    EXPECT_EQ(controller->statusText(), texts().pointerUnavailableStatus);
    EXPECT_EQ(timersWith(5, true), 0);
    EXPECT_EQ(sim.powerManagement().held().size(), 1u);
}

// A session that hides the user's input (another app holds off the screen saver, and the desktop's idle
// counter falls silent meanwhile) may hide a user who is typing: the pointer stays still, the status says why,
// the shift goes on holding what its mode holds, and nudging comes back by itself once the input shows again.
TEST_F(PointerMechanismTest, HiddenInputStopsTheNudgesButNotTheShift) {
    const std::string clock = "Dorvo's on the clock.";
    for (Mode mode : {Mode::Wiggle, Mode::Both}) {
        const std::string label(spelling(mode));
        useMode(mode);
        controller->setInterval(5);
        activateFromPanel();
        const std::size_t held = sim.powerManagement().held().size();
        EXPECT_EQ(held, mode == Mode::Both ? 1u : 0u) << label;
        advance(5);
        std::size_t posted = sim.pointerEvents().posted().size();
        ASSERT_GT(posted, 0u) << label;

        sim.pointerEvents().setInputKnown(false);
        advance(30);
        EXPECT_EQ(sim.pointerEvents().posted().size(), posted) << label;
        EXPECT_TRUE(controller->running()) << label;
        EXPECT_EQ(controller->statusText(), texts().inputUnknownStatus) << label;
        ASSERT_TRUE(sim.userInterface().statusItemPresentation()) << label;
        EXPECT_EQ(sim.userInterface().statusItemPresentation()->tooltip, texts().inputUnknownStatus) << label;
        EXPECT_EQ(sim.powerManagement().held().size(), held) << label;
        EXPECT_EQ(timersWith(5, true), 1) << label;
        // Opening the panel reconciles: the line stays while the input is hidden.
        sim.userInterface().clickStatusItem();
        EXPECT_EQ(controller->statusText(), texts().inputUnknownStatus) << label;
        sim.userInterface().closePopover();

        sim.pointerEvents().setInputKnown(true);
        advance(5);
        EXPECT_EQ(controller->statusText(), clock) << label;
        advance(10);
        EXPECT_GT(sim.pointerEvents().posted().size(), posted) << label;
        EXPECT_EQ(sim.powerManagement().held().size(), held) << label;
        controller->stop("Dorvo's on smoko.");
    }
}

// The same step never treats a quiet shift's hidden input as a reason to say anything: it moves nothing anyway.
TEST_F(PointerMechanismTest, HiddenInputLeavesAQuietShiftAlone) {
    useMode(Mode::QuietKeepAwake);
    sim.pointerEvents().setInputKnown(false);
    activateFromPanel();
    advance(60);
    EXPECT_EQ(controller->statusText(), "Dorvo's on the clock.");
    EXPECT_EQ(sim.powerManagement().held().size(), 1u);
    EXPECT_TRUE(sim.pointerEvents().posted().empty());
}

// The prompt explains instead of sending the user to grant what cannot be granted.
TEST_F(PointerMechanismTest, ThePromptSaysThereIsNothingToGrant) {
    withoutMechanism();
    sim.userInterface().queueAlertResponse(AlertResponse{1000, false});
    controller->showPermission();
    ASSERT_FALSE(sim.userInterface().alerts().empty());
    const AlertRequest& alert = sim.userInterface().alerts().back();
    EXPECT_EQ(alert.informativeText, texts().pointerUnavailableText);
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"OK"}));
    EXPECT_EQ(sim.accessibility().promptCount(), 0);
    EXPECT_TRUE(sim.workspace().openedURLs().empty());
    EXPECT_FALSE(controller->pointerMechanism());
}

// The user's own stop of the desktop's sharing holds the pointer back until the user checks again: the prompt
// offers the check (not only OK), the check lets the pointer move again, and Cancel leaves it held back.
TEST_F(PointerMechanismTest, APointerHeldBackUntilCheckedCanBeCheckedFromThePrompt) {
    sim.accessibility().setPointerMechanism(false);
    sim.accessibility().setHeldBackUntilChecked(true);
    const std::vector<std::string> buttons{texts().permissionButton, "Cancel"};

    sim.userInterface().queueAlertResponse(AlertResponse{1001, false});
    controller->showPermission();
    ASSERT_FALSE(sim.userInterface().alerts().empty());
    EXPECT_EQ(sim.userInterface().alerts().back().informativeText, texts().pointerUnavailableText);
    EXPECT_EQ(sim.userInterface().alerts().back().buttons, buttons);
    EXPECT_EQ(sim.accessibility().promptCount(), 0);
    EXPECT_FALSE(controller->pointerMechanism());

    sim.userInterface().queueAlertResponse(AlertResponse{1000, false});
    controller->showPermission();
    EXPECT_EQ(sim.userInterface().alerts().back().buttons, buttons);
    EXPECT_EQ(sim.accessibility().promptCount(), 1);
    EXPECT_TRUE(sim.workspace().openedURLs().empty());
    EXPECT_TRUE(controller->pointerMechanism());
}

// Guards against "Press … anywhere" (or "arm to allow") on a session where no key can be had anywhere.
TEST_F(PointerMechanismTest, ASessionWithoutHotKeysSaysSoAndRegistersNothing) {
    sim.hotKeys().setAvailable(false);
    setPreferences([](Preferences& p) { p.hotkey = Shortcut::ControlOptionW; });
    EXPECT_EQ(controller->shortcutStatus(), texts().shortcutUnavailable);
    arm();
    EXPECT_EQ(controller->shortcutStatus(), texts().shortcutUnavailable);
    EXPECT_EQ(sim.hotKeys().registerCalls(), 0);
    EXPECT_FALSE(controller->hasShortcut());
    EXPECT_FALSE(sim.hotKeys().press(13, 0x1800));
    EXPECT_FALSE(controller->hasSession());
    setPreferences([](Preferences& p) { p.hotkey = Shortcut::None; });
    EXPECT_EQ(controller->shortcutStatus(), "Global shortcut disabled.");
}

// A desktop whose shortcut service is still being asked at launch: the registration waits for its answers, and
// the status follows what they turn out to be (no key at all, the user's yes first, or the key).
TEST_F(PointerMechanismTest, TheShortcutFollowsTheServicesAnswersThatComeAfterLaunch) {
    struct Case {
        const char* name;
        bool available;
        bool needsAgreement;
    };
    arm();
    for (const Case& c :
         {Case{"no key here", false, false}, Case{"the user's yes first", true, true}, Case{"the key", true, false}}) {
        SCOPED_TRACE(c.name);
        SimHotKeys& keys = sim.hotKeys();
        keys.setAvailable(true);
        keys.setNeedsAgreement(false);
        keys.setAnswersLater(true);
        setPreferences([](Preferences& p) { p.hotkey = Shortcut::None; });
        setPreferences([](Preferences& p) { p.hotkey = Shortcut::ControlOptionW; });
        ASSERT_EQ(controller->shortcutStatus(), texts().shortcutRegistering);
        ASSERT_EQ(keys.waitingRequests(), 1);

        keys.settleAnswers(c.available, c.needsAgreement);
        if (!c.available) {
            EXPECT_EQ(controller->shortcutStatus(), texts().shortcutUnavailable);
            EXPECT_FALSE(controller->hasShortcut());
        } else if (c.needsAgreement) {
            EXPECT_EQ(controller->shortcutStatus(), texts().shortcutAgreementText);
            EXPECT_TRUE(controller->shortcutNeedsAgreement());
            EXPECT_FALSE(controller->hasShortcut());
        } else {
            // The waiting request stands; the service's verdict sets the status.
            EXPECT_EQ(controller->shortcutStatus(), texts().shortcutRegistering);
            EXPECT_EQ(keys.waitingRequests(), 1);
            keys.answerRequests();
            EXPECT_TRUE(controller->shortcutStatus().starts_with("Press ")) << controller->shortcutStatus();
            EXPECT_TRUE(keys.isRegistered(13, 0x1800));
        }
        EXPECT_EQ(keys.registrations().size(), c.available && !c.needsAgreement ? 1u : 0u);
    }
}

// A desktop where the shortcut goes into the desktop's own settings (GNOME): nothing is set up before the
// user's yes, the status says what agreeing does, and after it the shortcut works at once.
TEST_F(PointerMechanismTest, AHotKeyThatWaitsForTheUsersYesIsSetUpOnlyAfterIt) {
    sim.texts().shortcutAgreementText = "Agree, and Dorvo adds his shortcut to the desktop's settings.";
    sim.hotKeys().setNeedsAgreement(true);
    setPreferences([](Preferences& p) { p.hotkey = Shortcut::ControlOptionW; });
    arm();
    EXPECT_EQ(controller->shortcutStatus(), texts().shortcutAgreementText);
    EXPECT_TRUE(controller->shortcutNeedsAgreement());
    EXPECT_FALSE(sim.hotKeys().isRegistered(13, 0x1800));
    EXPECT_FALSE(sim.hotKeys().press(13, 0x1800));

    controller->agreeToShortcut();
    EXPECT_FALSE(controller->shortcutNeedsAgreement());
    EXPECT_TRUE(sim.hotKeys().isRegistered(13, 0x1800));
    EXPECT_TRUE(controller->shortcutStatus().starts_with("Press ")) << controller->shortcutStatus();
    const bool running = controller->running();
    EXPECT_TRUE(sim.hotKeys().press(13, 0x1800));
    EXPECT_NE(controller->running(), running);

    // With no shortcut chosen there is nothing to agree to.
    sim.hotKeys().setNeedsAgreement(true);
    setPreferences([](Preferences& p) { p.hotkey = Shortcut::None; });
    EXPECT_FALSE(controller->shortcutNeedsAgreement());
    EXPECT_EQ(controller->shortcutStatus(), "Global shortcut disabled.");
}

} // namespace
} // namespace dorvo::testing
