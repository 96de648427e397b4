// SPDX-License-Identifier: GPL-3.0-or-later
// The cost of one reconcile with a full settings load: 32 app rules and 32 rosters, armed, with a
// manual session working in "Quiet keep awake", on the simulated platform.
#include "engine/AppDelegate.h"
#include "platform/sim/SimPlatform.h"

#include <benchmark/benchmark.h>

namespace {

using namespace dorvo;

void fill(Preferences& preferences) {
    preferences.mode = Mode::QuietKeepAwake;
    for (int i = 0; i < 32; ++i) {
        // Every fourth rule pauses (0, 4, up to 28), so 8 pause and 24 activate.
        auto action = i % 4 == 0 ? RuleAction::PauseWhenFrontmost : RuleAction::ActivateWhileOpen;
        preferences.rules.emplace_back("App " + std::to_string(i), "com.example.App" + std::to_string(i), action);
        Roster roster;
        roster.days = {static_cast<std::int64_t>(i % 7 + 1)};
        // The modulo leaves room for the 60 added below: i = 30 gives 1350 to 1410, while i = 31
        // wraps from 1395 to 15 and ends at 75.
        roster.start = (i * 45) % 1380;
        roster.end = roster.start + 60;
        preferences.rosters.push_back(roster);
    }
}

void reconcileWithFullSettings(benchmark::State& state) {
    SimPlatform sim;
    for (int i = 0; i < 40; ++i) {
        sim.workspace().launchApp("com.example.Running" + std::to_string(i));
    }
    // App1 matches the rule made for i = 1, an ActivateWhileOpen one; the app brought to the front
    // next is named by no rule.
    sim.workspace().launchApp("com.example.App1");
    sim.workspace().activateApp("com.example.Running3");
    auto controller = AppDelegate::create(sim.platform());
    Preferences preferences = controller->preferences();
    fill(preferences);
    controller->setPreferences(preferences);
    controller->applicationDidFinishLaunching();
    auto& ui = sim.userInterface();
    ui.showPopover();
    sim.advance(0.01);
    ui.clickIn(EventWindow::Popover);
    controller->activateFromPanel(std::nullopt);
    // Checked before the loop, so that a session that failed to start reports an error instead of
    // a misleading time.
    if (!controller->running()) {
        state.SkipWithError("the session does not work");
        return;
    }
    for (auto _ : state) {
        // The loop has no sim.advance, so setup time stays out of the figure.
        controller->reconcile(sim.clock().now());
        benchmark::DoNotOptimize(controller->running());
    }
    // Fixed numbers that must follow the loop bound in fill.
    state.counters["rules"] = 32;
    state.counters["rosters"] = 32;
}

BENCHMARK(reconcileWithFullSettings)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
