// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/EngineFixture.h"

#include "settings/Calendar.h"

#include <algorithm>

namespace dorvo::testing {

// Sets up a simulated platform and drives the controller on it as a user would, through panel
// clicks and preference changes, while advancing simulated time. construct() creates the
// controller and hooks its notifications into `notifications`, which notified() later counts.
// arm(), activateFromPanel() and setPreferences() use the controller without a check, so
// construct() or launch() has to come first.
EngineFixture::EngineFixture() : EngineFixture(dateFromSecondsSince1970(1765965600.0)) {}

EngineFixture::EngineFixture(Date start) : sim(start) {
    sim.screens().setScreens({ScreenInfo{1, "Built-in Display", DisplayRect{0, 0, 1440, 900}, true}});
    sim.pointerEvents().setLocation(DisplayPoint{500, 400});
}

// Ends the subscription first, then lets go of the controller, while `notifications` and `sim`
// still exist. Left to member order, `notifications` would be gone before the controller was
// released.
EngineFixture::~EngineFixture() {
    subscription.reset();
    controller.reset();
}

// Subscribes only after create() has returned, so whatever changes during creation leaves no entry
// in `notifications`.
void EngineFixture::construct() {
    controller = AppDelegate::create(sim.platform());
    subscription = controller->subscribe([this](ObservableProperty property) { notifications.push_back(property); });
}

void EngineFixture::launch() {
    // A controller that a test has already constructed, and perhaps prepared, is kept.
    if (!controller) {
        construct();
    }
    controller->applicationDidFinishLaunching();
    sim.runLoop().runDue();
}

void EngineFixture::clickInPanel() {
    // A click comes a moment after whatever happened before it.
    sim.advance(0.01);
    auto& ui = sim.userInterface();
    if (!ui.popoverShown()) {
        ui.showPopover();
    }
    ui.clickIn(EventWindow::Popover);
}

void EngineFixture::arm() {
    clickInPanel();
    controller->armFromPanel();
}

void EngineFixture::activateFromPanel(std::optional<Date> until) {
    clickInPanel();
    controller->activateFromPanel(until);
}

// Edits a copy and hands it back whole, so several changed fields reach the controller in one
// call.
void EngineFixture::setPreferences(const std::function<void(Preferences&)>& change) {
    Preferences preferences = controller->preferences();
    change(preferences);
    controller->setPreferences(preferences);
}

Date EngineFixture::today(int hour, int minute, int second) {
    // The day comes from the simulated clock and its time zone, not the machine's. The result of
    // settingTime() is dereferenced unchecked, so the hour and minute must exist on that day;
    // today(9, 30, 15) is 09:30 plus 15 seconds.
    auto calendar = Calendar::named(sim.clock().timeZoneName());
    auto day = calendar.startOfDay(now());
    return addSeconds(*calendar.settingTime(day, hour, minute), second);
}

int EngineFixture::notified(ObservableProperty property) const {
    return static_cast<int>(std::count(notifications.begin(), notifications.end(), property));
}

int EngineFixture::timersWith(double interval, bool repeats) {
    auto timers = sim.runLoop().timers();
    return static_cast<int>(std::count_if(timers.begin(), timers.end(), [&](const SimRunLoop::TimerInfo& timer) {
        // The interval is compared exactly, so pass the same value the timer was scheduled with.
        return timer.interval == interval && timer.repeats == repeats;
    }));
}

} // namespace dorvo::testing
