// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/SimPlatform.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace dorvo {
namespace {

// Drives the simulated platform from both ends: a test causes something through `sim`, such as a
// launch, a click or passing time, and checks what arrives through the `Platform` interfaces, or
// calls the interface and inspects what the simulation recorded. The observer list and the console
// session rule are tested first, without the fixture. A subscription lasts as long as its token,
// so tests keep tokens in locals even where the variable is not read again. Time moves by
// `sim.advance`, and uptime starts at 1000, which explains expected values such as 1090, 1005 and
// 1012.
TEST(SimObserversTest, HandlersMayRemoveThemselvesAndOthersWhileNotified) {
    Observers<> observers;
    std::vector<std::string> calls;
    std::unique_ptr<Subscription> first;
    std::unique_ptr<Subscription> second;
    first = observers.subscribe([&] {
        calls.push_back("first");
        // Drops the subscription of the handler that is still running. The list has to keep the
        // closure alive until it returns, because the next statement still reads a captured
        // reference.
        first.reset();
        // The second observer is removed before its turn in the same round, so "second" must not
        // appear at all.
        second.reset();
    });
    second = observers.subscribe([&] { calls.push_back("second"); });
    auto third = observers.subscribe([&] { calls.push_back("third"); });
    observers.notify();
    observers.notify();
    // Round one calls first and third, round two third alone, which gives one "first" and two
    // "third".
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "third", "third"}));
    EXPECT_EQ(observers.count(), 1u);
}

TEST(SimObserversTest, TokenMayOutliveTheSource) {
    std::unique_ptr<Subscription> token;
    {
        // The inner scope destroys the list while the token declared outside still refers to its
        // entry.
        Observers<> observers;
        token = observers.subscribe([] {});
    }
    token.reset(); // must not touch the destroyed list
}

TEST(ConsoleSessionTest, InteractiveOnlyWithBothValuesTrue) {
    struct Case {
        std::optional<ConsoleSessionInfo> info;
        bool interactive;
    };
    // Covers no session at all, both values true, and each value in turn missing or false. A
    // missing value counts as not true, so one of six cases is interactive.
    const Case cases[] = {
        {std::nullopt, false},
        {ConsoleSessionInfo{true, true}, true},
        {ConsoleSessionInfo{true, std::nullopt}, false},
        {ConsoleSessionInfo{std::nullopt, true}, false},
        {ConsoleSessionInfo{false, true}, false},
        {ConsoleSessionInfo{true, false}, false},
    };
    SimConsoleSession session;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Adds the case's index to a failure message, since the expectation below is the same line
        // for each case.
        SCOPED_TRACE(i);
        session.setSession(cases[i].info);
        EXPECT_EQ(consoleSessionIsInteractive(session), cases[i].interactive);
    }
}

class SimPlatformTest : public ::testing::Test {
protected:
    SimPlatform sim;
    // Refers into `sim`, so it must stay declared after it: members are initialized in declaration
    // order.
    Platform& platform = sim.platform();
};

TEST_F(SimPlatformTest, BundleReachesTheSimulatedPieces) {
    sim.advance(90);
    EXPECT_EQ(platform.clock.now(), sim.clock().now());
    EXPECT_EQ(platform.clock.uptime(), 1090);
    platform.defaults.setInteger("interval", 45);
    // Written through the interface and read back from the simulation, which shows that both sides
    // share one store.
    EXPECT_EQ(sim.defaults().integer("interval"), 45);
    EXPECT_EQ(platform.texts.assertionFailed, "Couldn't keep macOS awake. Try activating again.");
    EXPECT_EQ(platform.texts.loginNeedsNewerSystem, "Launch at login needs macOS 13 or later.");
    EXPECT_TRUE(platform.accessibility.isProcessTrusted());
    EXPECT_TRUE(consoleSessionIsInteractive(platform.consoleSession));
    ASSERT_EQ(platform.screens.screens().size(), 1u);
    EXPECT_TRUE(platform.screens.screens()[0].builtIn);
}

TEST_F(SimPlatformTest, WorkspaceNotifiesLaunchQuitAndActivation) {
    std::vector<std::string> events;
    auto list = platform.workspace.observeRunningApplications([&] { events.push_back("list"); });
    auto launched =
        platform.workspace.observe(WorkspaceEvent::DidLaunchApplication, [&] { events.push_back("launch"); });
    auto ended = platform.workspace.observe(WorkspaceEvent::DidTerminateApplication, [&] { events.push_back("quit"); });
    auto front = platform.workspace.observe(WorkspaceEvent::DidActivateApplication, [&] { events.push_back("front"); });

    // The expected order below fixes that a launch reports the changed list before the launch
    // itself, and a quit likewise the list before the quit.
    sim.workspace().launchApp("com.openai.chat", "ChatGPT");
    sim.workspace().activateApp("com.openai.chat");
    ASSERT_TRUE(platform.workspace.frontmostApplication());
    EXPECT_EQ(platform.workspace.frontmostApplication()->name, "ChatGPT");
    sim.workspace().quitApp("com.openai.chat");
    // Quitting the frontmost application leaves none in front; no other one is put in its place.
    EXPECT_FALSE(platform.workspace.frontmostApplication());
    EXPECT_TRUE(platform.workspace.runningApplications().empty());
    EXPECT_EQ(events, (std::vector<std::string>{"list", "launch", "front", "list", "quit"}));

    launched.reset();
    list.reset();
    sim.workspace().launchApp("com.apple.Safari");
    // Still five: the two dropped observers hear nothing, and the remaining "front" observer shows
    // that a launch alone does not activate the application.
    EXPECT_EQ(events.size(), 5u);
    EXPECT_EQ(sim.workspace().observerCount(WorkspaceEvent::DidLaunchApplication), 0);
}

TEST_F(SimPlatformTest, InstalledBundlesAreFoundByIdentifierAndPath) {
    sim.workspace().installApp("/Applications/Safari.app", AppBundle{"com.apple.Safari", "Safari"});
    // A path with something installed that has no identifier. It must differ from a missing path:
    // `bundleAt` answers a bundle without `bundleID` here, and no bundle at all for Missing.app.
    sim.workspace().installApp("/Applications/Notes.txt", AppBundle{std::nullopt, std::nullopt});
    EXPECT_EQ(platform.workspace.applicationPath("com.apple.Safari"), "/Applications/Safari.app");
    // Identifiers are matched by exact case.
    EXPECT_FALSE(platform.workspace.applicationPath("com.apple.safari"));
    EXPECT_FALSE(platform.workspace.bundleAt("/Applications/Missing.app"));
    EXPECT_FALSE(platform.workspace.bundleAt("/Applications/Notes.txt")->bundleID);
    sim.workspace().uninstallApp("/Applications/Safari.app");
    EXPECT_FALSE(platform.workspace.applicationPath("com.apple.Safari"));
}

TEST_F(SimPlatformTest, ScreensAndVolumesNotifyChanges) {
    int screenChanges = 0;
    int mounts = 0;
    int unmounts = 0;
    auto a = platform.screens.observeParametersChanged([&] { ++screenChanges; });
    auto b = platform.volumes.observe(VolumeEvent::DidMount, [&] { ++mounts; });
    auto c = platform.volumes.observe(VolumeEvent::DidUnmount, [&] { ++unmounts; });
    sim.screens().connect(SimScreens::externalDisplay());
    sim.screens().disconnect(2);
    sim.volumes().mount("Backup");
    // A volume without a name still counts as a mount, and stays listed with its name empty.
    sim.volumes().mount(std::nullopt);
    sim.volumes().unmount("Backup");
    // No volume has this name, so observers are not told and `unmounts` stays at 1.
    sim.volumes().unmount("Nothing");
    EXPECT_EQ(screenChanges, 2);
    EXPECT_EQ(mounts, 2);
    EXPECT_EQ(unmounts, 1);
    // Two mounts less one unmount leave one volume, the nameless one.
    ASSERT_EQ(platform.volumes.mountedVolumes()->size(), 1u);
    EXPECT_FALSE(platform.volumes.mountedVolumes()->front().name);
    sim.volumes().setListingFails(true);
    // A failed listing gives no list, which callers can tell apart from an empty one.
    EXPECT_FALSE(platform.volumes.mountedVolumes());
}

TEST_F(SimPlatformTest, PostedMoveCountsAsMouseInput) {
    // With no input yet, the time since the last event is the whole uptime.
    EXPECT_EQ(platform.pointerEvents.secondsSinceLastEvent(InputEventType::MouseMoved), 1000);
    sim.advance(3);
    auto move = platform.pointerEvents.makeMouseMoved(DisplayPoint{200, 300});
    ASSERT_TRUE(move);
    platform.pointerEvents.post(*move);
    sim.advance(2);
    // The move was posted at uptime 1003 and it is now 1005, so 2 seconds have passed. Key presses
    // keep their own count and still answer the full 1005.
    EXPECT_EQ(platform.pointerEvents.secondsSinceLastEvent(InputEventType::MouseMoved), 2);
    EXPECT_EQ(platform.pointerEvents.secondsSinceLastEvent(InputEventType::KeyDown), 1005);
    EXPECT_EQ(platform.pointerEvents.location(), (DisplayPoint{200, 300}));
}

TEST_F(SimPlatformTest, HotKeysReachOnlyRegisteredCombinations) {
    int presses = 0;
    auto handler = platform.hotKeys.installHandler([&] { ++presses; });
    // Marks the combination as held elsewhere, so registering it is refused and pressing it later
    // reaches no handler.
    sim.hotKeys().setTaken(13, 0x1800, true);
    EXPECT_FALSE(platform.hotKeys.registerHotKey(13, 0x1800, 1, 1));
    auto key = platform.hotKeys.registerHotKey(49, 0x1800, 1, 1);
    ASSERT_TRUE(key);
    EXPECT_FALSE(platform.hotKeys.registerHotKey(49, 0x1800, 1, 1)); // already ours
    EXPECT_FALSE(sim.hotKeys().press(13, 0x1800));
    EXPECT_TRUE(sim.hotKeys().press(49, 0x1800));
    // Dropping the returned key ends the registration. Of the three presses in this test just the
    // middle one is counted.
    key.reset();
    EXPECT_FALSE(sim.hotKeys().press(49, 0x1800));
    EXPECT_EQ(presses, 1);
}

TEST_F(SimPlatformTest, InhibitorCanRefuse) {
    auto id =
        platform.powerManagement.createAssertion(AssertionType::PreventUserIdleSystemSleep, "Dorvo's active shift");
    ASSERT_TRUE(id);
    sim.powerManagement().setRefuse(true);
    // A refused outcome tests false and carries the reason. The assertion granted before the
    // refusal was switched on remains held.
    AssertionOutcome refused = platform.powerManagement.createAssertion(AssertionType::PreventUserIdleSystemSleep, "x");
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.refusal, SimPowerManagement::kRefusal);
    id.assertion.reset();
    // Empty after one release, so the refused attempt left nothing behind either.
    EXPECT_TRUE(sim.powerManagement().held().empty());
}

TEST_F(SimPlatformTest, LoginItemFollowsTheScriptedOutcome) {
    EXPECT_EQ(platform.loginItems.status(), LoginItemStatus::NotRegistered);
    // The call returns an error or nothing, so false means that registration succeeded.
    EXPECT_FALSE(platform.loginItems.registerMainApp());
    EXPECT_EQ(platform.loginItems.status(), LoginItemStatus::Enabled);
    sim.loginItems().setRegisterOutcome(SimLoginItems::RegisterOutcome::AwaitApproval);
    // Unregisters first, so that the new outcome is applied to a fresh registration and not to one
    // already enabled.
    platform.loginItems.unregisterMainApp();
    platform.loginItems.registerMainApp();
    EXPECT_EQ(platform.loginItems.status(), LoginItemStatus::RequiresApproval);
    sim.loginItems().setRegisterOutcome(SimLoginItems::RegisterOutcome::Fail, "Operation not permitted");
    auto error = platform.loginItems.registerMainApp();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription, "Operation not permitted");
}

TEST_F(SimPlatformTest, NotificationsAnswerAndRecord) {
    bool answered = false;
    platform.notifications.requestAuthorization([&](bool granted, bool error) { answered = granted && !error; });
    platform.notifications.post("ID-1", "Dorvo's shift is finished", "Dorvo's on smoko.");
    // The answer has arrived without advancing time or running a loop, so the simulation calls
    // back before the check.
    EXPECT_TRUE(answered);
    ASSERT_EQ(sim.notifications().posted().size(), 1u);
    EXPECT_EQ(sim.notifications().posted()[0].title, "Dorvo's shift is finished");
    sim.notifications().setGranted(false);
    platform.notifications.requestAuthorization([&](bool granted, bool) { answered = granted; });
    // `answered` was true before, so false proves that the second callback ran.
    EXPECT_FALSE(answered);
}

TEST_F(SimPlatformTest, SystemEventsReachTheirObserversOnly) {
    int sleeps = 0;
    int locks = 0;
    auto a = platform.systemEvents.observe(SystemEvent::WillSleep, [&] { ++sleeps; });
    auto b = platform.systemEvents.observe(SystemEvent::ScreenIsLocked, [&] { ++locks; });
    sim.systemEvents().post(SystemEvent::ScreenIsLocked);
    // Nobody observes this event here; neither counter may move.
    sim.systemEvents().post(SystemEvent::ScreensDidSleep);
    EXPECT_EQ(sleeps, 0);
    EXPECT_EQ(locks, 1);
    EXPECT_EQ(sim.systemEvents().observerCount(SystemEvent::WillSleep), 1);
}

TEST_F(SimPlatformTest, RunLaunchesThenTerminatesOnce) {
    std::vector<std::string> order;
    // The hook runs inside `run`, between the launch and termination callbacks. Its second
    // `terminate` must not add another "terminating".
    sim.userInterface().setWhileRunningForTesting([&] {
        order.push_back("running");
        platform.userInterface.terminate();
        platform.userInterface.terminate();
    });
    platform.userInterface.run([&] { order.push_back("launched"); }, [&] { order.push_back("terminating"); });
    EXPECT_EQ(order, (std::vector<std::string>{"launched", "running", "terminating"}));
    EXPECT_TRUE(sim.userInterface().terminated());
}

TEST_F(SimPlatformTest, RunWithoutTerminateStillSaysGoodbye) {
    int terminations = 0;
    platform.userInterface.run([] {}, [&] { ++terminations; });
    // Returning from `run` reports termination once even though nothing asked for it.
    EXPECT_EQ(terminations, 1);
}

TEST_F(SimPlatformTest, AlertsAnswerAsQueuedElseWithTheLastButton) {
    AlertRequest request{
        "Have Dorvo ready when you log in?", "", {"Open login settings", "Not now"}, "Don't show this again"};
    AlertResponse fallback = platform.userInterface.runAlert(request);
    // Buttons are numbered from 1000 in the order given, so the last of two is 1001.
    EXPECT_EQ(fallback.button, 1001);
    EXPECT_FALSE(fallback.suppressed);
    sim.userInterface().queueAlertResponse(AlertResponse{1000, true});
    AlertResponse queued = platform.userInterface.runAlert(request);
    EXPECT_EQ(queued.button, 1000);
    EXPECT_TRUE(queued.suppressed);
    // Both requests are recorded, whether the answer was queued or the fallback.
    ASSERT_EQ(sim.userInterface().alerts().size(), 2u);
    EXPECT_EQ(sim.userInterface().alerts()[1].suppressionTitle, "Don't show this again");
}

TEST_F(SimPlatformTest, PanelsAreCancelledUnlessAnswered) {
    EXPECT_FALSE(platform.userInterface.runOpenPanel(OpenPanelRequest{"Choose an app", "/Applications"}));
    sim.userInterface().queueSavePanelAnswer("/tmp/Dorvo-settings.json");
    EXPECT_EQ(platform.userInterface.runSavePanel(SavePanelRequest{"Dorvo-settings.json"}), "/tmp/Dorvo-settings.json");
    // A queued answer serves one panel; the next is cancelled again.
    EXPECT_FALSE(platform.userInterface.runSavePanel(SavePanelRequest{"Dorvo-settings.json"}));
}

TEST_F(SimPlatformTest, PopoverReportsShowAndCloseOnce) {
    std::vector<std::string> events;
    platform.userInterface.setupPopover(
        400, 660, [&] { events.push_back("shown"); }, [&] { events.push_back("closed"); });
    // Closing a popover that is not shown reports nothing, and neither does showing it twice.
    platform.userInterface.closePopover();
    platform.userInterface.showPopover();
    platform.userInterface.showPopover();
    sim.userInterface().clickOutsidePopover();
    EXPECT_EQ(events, (std::vector<std::string>{"shown", "closed"}));
    EXPECT_FALSE(platform.userInterface.popoverShown());
}

TEST_F(SimPlatformTest, ClicksCarryTheirTimeAndWindow) {
    int clicks = 0;
    sim.userInterface().clickStatusItem(); // no item yet: nothing runs
    platform.userInterface.createStatusItem(44, [&] { ++clicks; });
    sim.advance(12);
    sim.userInterface().clickStatusItem();
    EXPECT_EQ(clicks, 1);
    sim.userInterface().clickIn(EventWindow::Popover);
    auto event = platform.userInterface.currentEvent();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->type, InputEventType::LeftMouseDown);
    // Uptime 1000 plus the 12 seconds advanced above.
    EXPECT_EQ(event->timestamp, 1012);
    EXPECT_EQ(event->window, EventWindow::Popover);
}

} // namespace
} // namespace dorvo
