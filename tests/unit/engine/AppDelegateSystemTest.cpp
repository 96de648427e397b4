// SPDX-License-Identifier: GPL-3.0-or-later
// The login item and its startup suggestion, and the Accessibility prompt.
#include "settings/SettingsStore.h"
#include "support/EngineFixture.h"

#include <gtest/gtest.h>

namespace dorvo::testing {
namespace {

using SystemTest = EngineFixture;

// The switch follows what the system made of the request, not the request itself. Only Enable
// leaves it on; an item awaiting approval or a failed registration leaves it off, and the status
// text tells the two apart.
TEST_F(SystemTest, TurningTheLoginItemOnReportsWhatTheSystemDid) {
    launch();
    struct Case {
        SimLoginItems::RegisterOutcome outcome;
        bool enabled;
        const char* status;
    };
    for (const auto& c : {Case{SimLoginItems::RegisterOutcome::Enable, true, "Dorvo will launch at login."},
                          Case{SimLoginItems::RegisterOutcome::AwaitApproval, false,
                               "Login launch is off or awaiting approval in System Settings."},
                          Case{SimLoginItems::RegisterOutcome::Fail, false,
                               "Couldn't change login launch: The operation couldn't be completed."}}) {
        // Each case starts from an unregistered item with the switch off. Without this the Enabled
        // left behind by the first case would still be there when the next one registers.
        sim.loginItems().setStatus(LoginItemStatus::NotRegistered);
        controller->setLaunchAtLogin(false);
        sim.loginItems().setRegisterOutcome(c.outcome);
        controller->setLaunchAtLogin(true);
        EXPECT_EQ(controller->launchAtLogin(), c.enabled) << c.status;
        EXPECT_EQ(controller->loginStatus(), c.status);
    }
}

TEST_F(SystemTest, AnApprovalInTheSystemShowsUpWhenThePanelOpens) {
    launch();
    sim.loginItems().setRegisterOutcome(SimLoginItems::RegisterOutcome::AwaitApproval);
    controller->setLaunchAtLogin(true);
    ASSERT_FALSE(controller->launchAtLogin());
    // The approval happens in the system alone, and no call tells the controller about it. It has
    // to find out by reading the status again when the panel opens.
    sim.loginItems().setStatus(LoginItemStatus::Enabled);
    // Dropping what the setup announced makes the count of 1 below belong to the click alone.
    clearNotifications();
    sim.userInterface().clickStatusItem();
    EXPECT_TRUE(controller->launchAtLogin());
    EXPECT_EQ(notified(ObservableProperty::LaunchAtLogin), 1);
    sim.userInterface().clickStatusItem();
    sim.userInterface().clickStatusItem();
    EXPECT_EQ(notified(ObservableProperty::LaunchAtLogin), 1); // re-read, assigned only on a change
}

TEST_F(SystemTest, WithoutTheLoginServiceTheManualRouteIsExplained) {
    // Set before launch, so the controller never sees a working login service in this test.
    sim.loginItems().setAvailable(false);
    launch();
    controller->setLaunchAtLogin(true);
    EXPECT_FALSE(controller->launchAtLogin());
    EXPECT_EQ(controller->loginStatus(), "Launch at login needs macOS 13 or later. Add Dorvo in System Preferences → "
                                         "Users & Groups → Login Items.");
    // Opening the settings takes a real input event, as the next test shows; without this click
    // nothing would be opened.
    clickInPanel();
    controller->openLoginSettings();
    ASSERT_EQ(sim.workspace().openedApplications().size(), 1u);
    EXPECT_EQ(sim.workspace().openedApplications()[0], "/System/Applications/System Preferences.app");
    EXPECT_EQ(controller->loginStatus(), "Open Users & Groups → Login Items, then add Dorvo from Applications.");
}

TEST_F(SystemTest, OpeningLoginSettingsNeedsGenuineInput) {
    launch();
    // No current event means that no click or key press stands behind the call, so the request is
    // ignored. The same call after a click in the panel opens the settings once and leaves the
    // popover closed.
    sim.userInterface().setCurrentEvent(std::nullopt);
    controller->openLoginSettings();
    EXPECT_EQ(sim.loginItems().settingsOpened(), 0);
    clickInPanel();
    controller->openLoginSettings();
    EXPECT_EQ(sim.loginItems().settingsOpened(), 1);
    EXPECT_FALSE(sim.userInterface().popoverShown());
}

TEST_F(SystemTest, TheStartupSuggestionAppearsOnceShortlyAfterLaunch) {
    launch();
    // The two steps bracket the delay: nothing at 0.69 s, one alert at 0.69 + 0.02 = 0.71 s.
    advance(0.69);
    EXPECT_TRUE(sim.userInterface().alerts().empty());
    advance(0.02);
    ASSERT_EQ(sim.userInterface().alerts().size(), 1u);
    const AlertRequest& alert = sim.userInterface().alerts()[0];
    EXPECT_EQ(alert.messageText, "Have Dorvo ready when you log in?");
    EXPECT_EQ(alert.informativeText,
              "Add Dorvo to Login Items so he's ready for your next shift. He'll open on smoko and wait for you to "
              "activate him.\n\nInstall Dorvo in Applications before adding him.");
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Open login settings", "Not now"}));
    EXPECT_EQ(alert.suppressionTitle, "Don't show this again");
    // No answer was queued, and the outcome is that of "Not now" with the box left unticked: the
    // suggestion counts as shown, is not dismissed for good, and opens no settings.
    EXPECT_TRUE(controller->startupSuggestionShown());
    EXPECT_FALSE(controller->startupTipDismissed());
    EXPECT_EQ(sim.loginItems().settingsOpened(), 0);
    // Having been shown once is enough to hold back a second alert in the same run, even though
    // the tip was not dismissed.
    controller->showStartupSuggestion();
    EXPECT_EQ(sim.userInterface().alerts().size(), 1u);
}

// The two parts of an answer act independently. The button decides whether the settings open (1000
// is the first button, 1001 the second), and the tick decides whether the tip is dismissed: {1000,
// true} does both, {1000, false} only opens.
TEST_F(SystemTest, TheSuggestionsAnswersAreHonoured) {
    struct Case {
        AlertResponse response;
        bool dismissed;
        int opened;
    };
    for (const auto& c : {Case{{1001, true}, true, 0}, Case{{1000, true}, true, 1}, Case{{1000, false}, false, 1}}) {
        // A world and a delegate of its own for each case, because the suggestion appears only
        // once per launch.
        SimPlatform world;
        auto delegate = AppDelegate::create(world.platform());
        // The answer has to be waiting before time moves on, since the alert comes up during the
        // advance below.
        world.userInterface().queueAlertResponse(c.response);
        delegate->applicationDidFinishLaunching();
        world.advance(1);
        EXPECT_EQ(delegate->startupTipDismissed(), c.dismissed);
        // The dismissal must reach the stored defaults as well as the delegate; the next test
        // shows that this key alone keeps the suggestion away at launch.
        EXPECT_EQ(world.defaults().boolean(SettingsStore::kStartupTipDismissedKey), c.dismissed);
        EXPECT_EQ(world.loginItems().settingsOpened(), c.opened);
    }
}

// Each condition is enough by itself, so each gets a fresh world in which the other two do not
// hold.
TEST_F(SystemTest, NoSuggestionWhenDismissedEnabledOrAwayFromTheConsole) {
    for (int c = 0; c < 3; ++c) {
        SimPlatform world;
        if (c == 0) {
            world.defaults().setBool(SettingsStore::kStartupTipDismissedKey, true);
        } else if (c == 1) {
            world.loginItems().setStatus(LoginItemStatus::Enabled);
        } else {
            world.consoleSession().setInteractive(false);
        }
        auto delegate = AppDelegate::create(world.platform());
        delegate->applicationDidFinishLaunching();
        // The same wait that brings the alert up in the previous test, so an empty list here means
        // it was held back and not merely still to come.
        world.advance(1);
        EXPECT_TRUE(world.userInterface().alerts().empty()) << c;
    }
}

TEST_F(SystemTest, TheSettingsWindowRereadsTheLoginItemAndCountsForGenuineInput) {
    launch();
    sim.userInterface().showPopover();
    sim.loginItems().setStatus(LoginItemStatus::Enabled);
    // Cleared after the status change and before the first opening, so that the total of 2 below
    // counts the two openings only.
    clearNotifications();
    controller->openSettings();
    EXPECT_TRUE(controller->launchAtLogin());
    EXPECT_FALSE(sim.userInterface().popoverShown());
    EXPECT_TRUE(sim.userInterface().settingsWindowVisible());
    // The second opening finds nothing changed and still notifies, unlike the panel, which assigns
    // the value only when it differs.
    controller->openSettings();
    EXPECT_EQ(notified(ObservableProperty::LaunchAtLogin), 2); // assigned on every opening
    sim.advance(0.01);
    // A click in the settings window counts as genuine input too, so arming from the panel right
    // after it unlocks the controller.
    sim.userInterface().clickIn(EventWindow::Settings);
    controller->armFromPanel();
    EXPECT_FALSE(controller->locked());
    controller->closeSettings();
    EXPECT_FALSE(sim.userInterface().settingsWindowVisible());
    // Closing hides the window but does not destroy it.
    EXPECT_TRUE(sim.userInterface().settingsWindowExists());
}

TEST_F(SystemTest, ThePermissionPromptOffersTheSettingsPage) {
    launch();
    // Lets the startup suggestion come first. It takes alerts()[0], which is why the permission
    // prompt is looked up at index 1 and the total is 2.
    advance(1);
    sim.accessibility().setTrusted(false);
    sim.userInterface().showPopover();
    controller->showPermission(); // "Cancel"
    EXPECT_FALSE(sim.userInterface().popoverShown());
    ASSERT_EQ(sim.userInterface().alerts().size(), 2u);
    const AlertRequest& alert = sim.userInterface().alerts()[1];
    EXPECT_EQ(alert.messageText, "Allow Dorvo the Jostlet to move the pointer");
    EXPECT_EQ(alert.informativeText,
              "In System Settings → Privacy & Security → Accessibility, enable Dorvo. If it is missing, use + to add "
              "this app. Then return and choose Activate Dorvo.\n\nIf macOS still reports permission required, quit "
              "and reopen the app. Moving or rebuilding the app may require adding it again.");
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Open System Settings", "Cancel"}));
    // Cancelling stops at the app's own alert: the system prompt is not raised and no settings
    // page is opened.
    EXPECT_EQ(sim.accessibility().promptCount(), 0);
    EXPECT_TRUE(sim.workspace().openedURLs().empty());

    // Both are arranged before the call, because the answer and the grant are used while it runs.
    sim.accessibility().setGrantOnPrompt(true);
    sim.userInterface().queueAlertResponse(AlertResponse{1000, false});
    controller->showPermission();
    // Still 1 after two calls, as the cancelled one added nothing.
    EXPECT_EQ(sim.accessibility().promptCount(), 1);
    ASSERT_EQ(sim.workspace().openedURLs().size(), 1u);
    EXPECT_EQ(sim.workspace().openedURLs()[0],
              "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");
    // The grant given during the prompt is already visible to the controller when the call
    // returns.
    EXPECT_TRUE(controller->trusted());
}

} // namespace
} // namespace dorvo::testing
