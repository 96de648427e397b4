// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/AppDelegate.h"
#include "platform/sim/SimPlatform.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace dorvo::testing {

// The controller on a simulated platform, with a record of every observable-property notification.
// The sim starts on Wednesday 2025-12-17 at 05:00 in New York (10:00 UTC).
class EngineFixture : public ::testing::Test {
protected:
    EngineFixture();
    // The sim starting at `start` in New York.
    explicit EngineFixture(Date start);
    ~EngineFixture() override;

    // Constructs the controller from whatever the defaults hold now.
    void construct();
    // Constructs (if needed) and finishes launching, running what is due right away.
    void launch();
    // The user clicks in the panel (opening it if needed) 0.01 s from now: the current event is that click.
    void clickInPanel();
    // Opens the panel (if closed), clicks in it and arms the session.
    void arm();
    // Opens the panel, clicks in it and activates a manual shift (until an optional finish time).
    void activateFromPanel(std::optional<Date> until = std::nullopt);
    void advance(double seconds) { sim.advance(seconds); }
    void setPreferences(const std::function<void(Preferences&)>& change);
    void useMode(Mode mode) {
        setPreferences([&](Preferences& p) { p.mode = mode; });
    }

    Date now() { return sim.clock().now(); }
    // Local wall time today in New York as a Date.
    Date today(int hour, int minute, int second = 0);
    // How many notifications of `property` arrived since the last clearNotifications().
    int notified(ObservableProperty property) const;
    void clearNotifications() { notifications.clear(); }
    // The number of valid run-loop timers with this period and repetition.
    int timersWith(double interval, bool repeats);

    SimPlatform sim;
    std::shared_ptr<AppDelegate> controller;
    std::vector<ObservableProperty> notifications;
    std::unique_ptr<Subscription> subscription;
};

} // namespace dorvo::testing
