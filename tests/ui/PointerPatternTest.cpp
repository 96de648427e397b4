// SPDX-License-Identifier: GPL-3.0-or-later
// The movement step against the real X pointer, which sits on whole pixels: every pattern at every distance
// moves it on each step, and a circle comes back to where it started. (Computed from the rounded position,
// a circle at distance 1 never moved the pointer and at distance 2 only now and then.)
#include "engine/Movement.h"
#include "platform/linux/x11/X11PointerEvents.h"
#include "platform/sim/SimPlatform.h"
#include "support/PlatformParts.h"
#include "support/qt/X11TestTools.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace dorvo {
namespace {

TEST(PointerPatternOnX11, EveryStepMovesTheRealPointerAndACircleComesBackToItsStart) {
    SimPlatform sim;
    X11PointerEvents pointer;
    // The simulated world (an idle, trusted, interactive session on a 1440 × 900 display) with the X pointer.
    Platform platform = testing::withParts(sim.platform(), {.pointerEvents = &pointer});
    Preferences preferences;
    preferences.mode = Mode::Wiggle;
    // Giving way to input is not under test here (our own moves are the only input on this server).
    preferences.idleSeconds = 0;
    const DisplayPoint start{500, 400};

    for (Pattern pattern : allChoices<Pattern>()) {
        for (std::int64_t distance : {1, 2, 3, 6}) {
            SCOPED_TRACE(std::string(spelling(pattern)) + " at distance " + std::to_string(distance));
            preferences.pattern = pattern;
            PointerMover mover(platform);
            ASSERT_TRUE(testing::runTool("xdotool", {"mousemove", "500", "400"}));
            ASSERT_EQ(pointer.location(), std::optional(start));
            int laps = 0;
            for (int step = 0; step < 34; ++step) {
                sim.advance(5);
                DisplayPoint before = *pointer.location();
                int phase = mover.movementPhase;
                ASSERT_EQ(mover.wiggle(true, false, preferences, distance), WiggleOutcome::Moved) << "step " << step;
                DisplayPoint after = *pointer.location();
                EXPECT_NE(after, before) << "step " << step << " left the pointer where it was";
                if (pattern == Pattern::Circle && mover.movementPhase < phase) {
                    ++laps;
                    EXPECT_LE(std::abs(after.x - start.x), 1.0) << "lap " << laps;
                    EXPECT_LE(std::abs(after.y - start.y), 1.0) << "lap " << laps;
                }
            }
            if (pattern == Pattern::Circle) {
                EXPECT_GE(laps, 2);
            }
        }
    }
}

} // namespace
} // namespace dorvo
