// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Movement.h"

#include "platform/sim/SimPlatform.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace dorvo {
namespace {

// Origin and size, so x runs from 12 up to but not including 1012, and y from 12 up to but not
// including 812.
const DisplayRect kBounds{12, 12, 1000, 800};

// A single step from one place. The positive flag means right or down, as y grows downwards; the
// phase does not appear because these cases pass 0.
struct DestinationCase {
    std::string name;
    DisplayPoint from;
    DisplayRect in;
    bool positive;
    double distance;
    Choice<Pattern> pattern;
    DisplayPoint expected;
};

class MovementDestinationTest : public ::testing::TestWithParam<DestinationCase> {};

TEST_P(MovementDestinationTest, StepsInsideTheBounds) {
    const DestinationCase& c = GetParam();
    DisplayPoint d = movementDestination(c.from, c.in, c.positive, c.distance, c.pattern, 0);
    EXPECT_DOUBLE_EQ(d.x, c.expected.x);
    EXPECT_DOUBLE_EQ(d.y, c.expected.y);
}

// A step that would leave the bounds is tried the other way, and if that fails too the point
// stays. The lower edge belongs to the bounds: 15 - 3 = 12 is accepted. In the last row the bounds
// span only x from 100 to 101, so neither 103 nor 97 fits and the result is 100.
INSTANTIATE_TEST_SUITE_P(
    Patterns, MovementDestinationTest,
    ::testing::Values(
        DestinationCase{"HorizontalRight", {100, 100}, kBounds, true, 3, Pattern::Horizontal, {103, 100}},
        DestinationCase{"HorizontalLeft", {100, 100}, kBounds, false, 3, Pattern::Horizontal, {97, 100}},
        // The right edge (1012) is exclusive, so the step goes back the other way.
        DestinationCase{"BouncesOffExclusiveEdge", {1009, 100}, kBounds, true, 3, Pattern::Horizontal, {1006, 100}},
        DestinationCase{"MinimumEdgeInclusive", {15, 100}, kBounds, false, 3, Pattern::Horizontal, {12, 100}},
        DestinationCase{"VerticalDown", {100, 100}, kBounds, true, 3, Pattern::Vertical, {100, 103}},
        DestinationCase{"VerticalUp", {100, 100}, kBounds, false, 3, Pattern::Vertical, {100, 97}},
        DestinationCase{"UnknownPatternIsHorizontal",
                        {100, 100},
                        kBounds,
                        true,
                        5,
                        Choice<Pattern>::fromStored("Zigzag"),
                        {105, 100}},
        DestinationCase{
            "NoRoomEitherWay", {100, 100}, DisplayRect{100, 0, 1, 500}, true, 3, Pattern::Horizontal, {100, 100}}),
    [](const auto& info) { return info.param.name; });

// A step is the side between two neighbouring corners of a sixteen-sided figure, 22.5° apart, on a
// circle whose radius is the distance. For phase 0 and distance 10 that is 10 × (cos 22.5° - 1) =
// -0.7612 across and 10 × sin 22.5° = 3.8268 down.
TEST(MovementDestinationCircleTest, StepVectorsFollowTheSixteenGon) {
    struct Case {
        int phase;
        double dx;
        double dy;
    };
    const Case cases[] = {{0, -0.7612, 3.8268}, {4, -3.8268, -0.7612}, {15, 0.7612, 3.8268}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        // The circle takes its direction from the phase alone, so both values of the flag must
        // give the same step.
        for (bool positive : {true, false}) {
            DisplayPoint d = movementDestination({500, 400}, kBounds, positive, 10, Pattern::Circle, c.phase);
            // The expected values are written to four decimals, hence the tolerance.
            EXPECT_NEAR(d.x - 500, c.dx, 1e-4);
            EXPECT_NEAR(d.y - 400, c.dy, 1e-4);
        }
    }
}

// The sixteen sides add up to zero, so one full round ends where it began. Only floating-point
// error is allowed, not a real drift.
TEST(MovementDestinationCircleTest, SixteenStepsCloseTheCircle) {
    DisplayPoint p{500, 400};
    for (int phase = 0; phase < 16; ++phase) {
        p = movementDestination(p, kBounds, true, 10, Pattern::Circle, phase);
    }
    EXPECT_NEAR(p.x, 500, 1e-9);
    EXPECT_NEAR(p.y, 400, 1e-9);
}

// A pointer mover on the simulated platform: one built-in display 1440 × 900, pointer at (100, 100), no input
// for the whole uptime, trusted, interactive.
class PointerMoverTest : public ::testing::Test {
protected:
    // Ten idle seconds are the limit that the ages of input events in the tests below are measured
    // against.
    PointerMoverTest() {
        preferences.mode = Mode::Wiggle;
        preferences.idleSeconds = 10;
    }

    // Distance 3 unless a test calls the mover itself, so a step from (100, 100) goes to x = 103
    // or 97.
    WiggleOutcome wiggle(bool running = true, bool locked = false) {
        return mover.wiggle(running, locked, preferences, 3);
    }
    // A reference to the simulator's own list, so each call sees the moves posted since.
    const std::vector<DisplayPoint>& posted() { return sim.pointerEvents().posted(); }

    // Declared before the mover, which is built from this simulator's platform.
    SimPlatform sim;
    Preferences preferences;
    PointerMover mover{sim.platform()};
};

// The direction flips after each move: 100 + 3 = 103, then 103 - 3 = 100, and the flag is true
// again. The phase counts these steps too, although only the circle uses it to choose a direction.
TEST_F(PointerMoverTest, MovesOutAndBack) {
    EXPECT_EQ(wiggle(), WiggleOutcome::Moved);
    sim.advance(30);
    EXPECT_EQ(wiggle(), WiggleOutcome::Moved);
    ASSERT_EQ(posted().size(), 2u);
    EXPECT_EQ(posted()[0], (DisplayPoint{103, 100}));
    EXPECT_EQ(posted()[1], (DisplayPoint{100, 100}));
    EXPECT_TRUE(mover.positive);
    EXPECT_EQ(mover.movementPhase, 2);
}

TEST_F(PointerMoverTest, RecordsTheInjectionTime) {
    // Moves the clock off its starting value, so a time recorded at construction would not pass.
    sim.advance(7);
    wiggle();
    EXPECT_EQ(mover.lastInjection, sim.clock().now());
}

// The defaults describe a mover that is running and unlocked, so only the rows about those two
// conditions need to set them.
struct SkipCase {
    std::string name;
    std::function<void(SimPlatform&, Preferences&)> arrange;
    bool running = true;
    bool locked = false;
};

class PointerMoverSkipTest : public PointerMoverTest, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(PointerMoverSkipTest, LeavesThePointerAlone) {
    GetParam().arrange(sim, preferences);
    EXPECT_EQ(wiggle(GetParam().running, GetParam().locked), WiggleOutcome::Skipped);
    EXPECT_TRUE(posted().empty());
    // Skipping leaves phase and direction untouched. A step that was tried but had no room, or
    // failed to post, does advance the phase.
    EXPECT_EQ(mover.movementPhase, 0);
    EXPECT_TRUE(mover.positive);
}

// Each row spoils one condition of a setup that would otherwise move the pointer, so the skip can
// be put down to that condition.
INSTANTIATE_TEST_SUITE_P(
    Checks, PointerMoverSkipTest,
    ::testing::Values(
        SkipCase{"NotRunning", [](SimPlatform&, Preferences&) {}, false, false},
        SkipCase{"Locked", [](SimPlatform&, Preferences&) {}, true, true},
        SkipCase{"QuietKeepAwake", [](SimPlatform&, Preferences& p) { p.mode = Mode::QuietKeepAwake; }},
        SkipCase{"ButtonHeld", [](SimPlatform& s, Preferences&) { s.pointerEvents().setPressedMouseButtons(1); }},
        SkipCase{"KeyPressedRecently",
                 [](SimPlatform& s, Preferences&) {
                     s.pointerEvents().setSecondsSinceLastEvent(InputEventType::KeyDown, 3);
                 }},
        SkipCase{"ScrolledRecently",
                 [](SimPlatform& s, Preferences&) {
                     // Just under the limit of 10 s, so this still counts as recent input.
                     s.pointerEvents().setSecondsSinceLastEvent(InputEventType::ScrollWheel, 9.5);
                 }},
        SkipCase{"UserMovedTheMouse",
                 [](SimPlatform& s, Preferences&) { s.pointerEvents().userInput(InputEventType::MouseMoved); }},
        SkipCase{"LocationUnreadable", [](SimPlatform& s, Preferences&) { s.pointerEvents().setLocation({}); }},
        SkipCase{"PointerOnNoDisplay",
                 [](SimPlatform& s, Preferences&) {
                     s.pointerEvents().setLocation(DisplayPoint{-50, 100});
                 }},
        SkipCase{"InsideTheEdgeMargin",
                 [](SimPlatform& s, Preferences&) {
                     // On the display, whose x starts at 0, but too close to its edge for the
                     // mover to act.
                     s.pointerEvents().setLocation(DisplayPoint{5, 100});
                 }},
        SkipCase{"OtherDisplayChosen",
                 [](SimPlatform& s, Preferences& p) {
                     // The second display exists here, but the pointer is on the first one, and
                     // the mover does not bring it over.
                     s.screens().connect(SimScreens::externalDisplay());
                     p.screen = ScreenChoice::display(2);
                 }},
        SkipCase{"OutsideCustomRegion",
                 [](SimPlatform&, Preferences& p) {
                     // The region begins at (200, 200), which leaves the pointer at (100, 100)
                     // outside it.
                     p.customRegion = true;
                     p.regionX = 200;
                     p.regionY = 200;
                 }},
        SkipCase{"DisplayWithoutIdIsNotADisplay",
                 [](SimPlatform& s, Preferences&) {
                     ScreenInfo screen = SimScreens::builtInDisplay();
                     screen.id.reset();
                     s.screens().setScreens({screen});
                 }}),
    [](const auto& info) { return info.param.name; });

// Both questions have a bad answer at first, and the session's wins: it asks for a pause. Only
// once the session is interactive does the missing trust show up as a need to reconcile. Nothing
// is posted in either case.
TEST_F(PointerMoverTest, AsksThePlatformQuestionsInOrder) {
    sim.consoleSession().setInteractive(false);
    sim.accessibility().setTrusted(false);
    EXPECT_EQ(wiggle(), WiggleOutcome::PauseNeeded);
    sim.consoleSession().setInteractive(true);
    EXPECT_EQ(wiggle(), WiggleOutcome::ReconcileNeeded);
    EXPECT_TRUE(posted().empty());
}

TEST_F(PointerMoverTest, OwnMoveIsNotMistakenForTheUser) {
    // Interval 5 with idleSeconds 10: our previous move is 5 s old, the system reports it as mouse input.
    ASSERT_EQ(wiggle(), WiggleOutcome::Moved);
    sim.advance(5);
    // Confirms that the system does report our own move as input 5 s old. Taken at face value that
    // is below the limit of 10 s, and the mover would block itself.
    EXPECT_EQ(sim.pointerEvents().secondsSinceLastEvent(InputEventType::MouseMoved), 5);
    EXPECT_EQ(wiggle(), WiggleOutcome::Moved);

    // A real mouse movement 0.5 s after our own is outside the echo window.
    sim.advance(0.5);
    sim.pointerEvents().userInput(InputEventType::MouseMoved);
    // Again 0.5 + 4.5 = 5 s after our own move, as in the first half. The difference is that the
    // last motion is now the user's and only 4.5 s old.
    sim.advance(4.5);
    EXPECT_EQ(wiggle(), WiggleOutcome::Skipped);
}

// Our own move is recognised by its time and by where it put the pointer: a motion of the user's in the same
// moment that took the pointer elsewhere is the user's, whichever of the two the system saw last.
TEST_F(PointerMoverTest, TheUsersMotionInTheEchoWindowIsTheUsers) {
    struct Case {
        const char* what;
        double after;                   // seconds after our post
        std::optional<DisplayPoint> to; // where the user took the pointer (absent: no motion)
        WiggleOutcome next;
    };
    const Case cases[] = {
        {"no motion but ours", 0, std::nullopt, WiggleOutcome::Moved},
        {"the user's motion 0.1 s later, elsewhere", 0.1, DisplayPoint{140, 120}, WiggleOutcome::Skipped},
        {"the user's motion at the same moment, elsewhere", 0, DisplayPoint{90, 100}, WiggleOutcome::Skipped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim.pointerEvents().setLocation(DisplayPoint{100, 100});
        // Longer than the idle limit, so the motion from the previous case no longer counts when
        // this one makes its first move.
        sim.advance(20);
        ASSERT_EQ(wiggle(), WiggleOutcome::Moved);
        if (c.to) {
            sim.advance(c.after);
            sim.pointerEvents().userMovedTo(*c.to);
        }
        // Brings every case to exactly 5 s after our own post, so the user's motion is the only
        // difference between them. In the last case even the time is the same, and only the place
        // gives the user away.
        sim.advance(5 - c.after);
        EXPECT_EQ(wiggle(), c.next);
    }
}

TEST_F(PointerMoverTest, MovesOnTheChosenDisplay) {
    sim.screens().connect(SimScreens::externalDisplay());
    preferences.screen = ScreenChoice::display(2);
    // This point lies beyond the 1440 wide built-in display, on the external one. The mover acts
    // because the pointer is already on the chosen display.
    sim.pointerEvents().setLocation(DisplayPoint{2000, 500});
    EXPECT_EQ(wiggle(), WiggleOutcome::Moved);
    EXPECT_EQ(posted().back(), (DisplayPoint{2003, 500}));
}

TEST_F(PointerMoverTest, CountsOnlyDisplaysWithAnId) {
    // Covers the same area as the built-in display and comes first in the list. If it were
    // counted, number 2 would be the built-in display, the pointer at x = 2000 would not be on it,
    // and the step would be skipped.
    ScreenInfo anonymous{std::nullopt, "Ghost", DisplayRect{0, 0, 1440, 900}, false};
    sim.screens().setScreens({anonymous, SimScreens::builtInDisplay(), SimScreens::externalDisplay()});
    preferences.screen = ScreenChoice::display(2);
    sim.pointerEvents().setLocation(DisplayPoint{2000, 500});
    EXPECT_EQ(wiggle(), WiggleOutcome::Moved);
}

// The pointer at x = 100 counts as inside the region, so the step is tried, but 103 and 97 both
// fall outside. The result is Stayed and not Skipped: the phase goes on to 1, while the direction
// is kept because nothing moved.
TEST_F(PointerMoverTest, ZeroWidthRegionHasNoRoomToMove) {
    preferences.customRegion = true;
    preferences.regionX = 100;
    preferences.regionY = 50;
    preferences.regionWidth = 0;
    preferences.regionHeight = 200;
    EXPECT_EQ(wiggle(), WiggleOutcome::Stayed);
    EXPECT_TRUE(posted().empty());
    EXPECT_EQ(mover.movementPhase, 1);
    EXPECT_TRUE(mover.positive);
}

// The region holds the pointer but not the first choice of target, so it turns the step round
// instead of preventing it.
TEST_F(PointerMoverTest, CustomRegionLimitsTheStep) {
    preferences.customRegion = true;
    preferences.regionX = 90;
    preferences.regionY = 90;
    preferences.regionWidth = 12;
    preferences.regionHeight = 20;
    // (103, 100) lies outside 90...102, so the step goes left.
    EXPECT_EQ(wiggle(), WiggleOutcome::Moved);
    EXPECT_EQ(posted().back(), (DisplayPoint{97, 100}));
}

// A session that does not tell where the pointer is (Wayland) once got a made-up place from its backend, and
// "Allowed display 2", a region away from that place or a display since unplugged meant no nudge ever, silently.
// There the choices that need the place cannot apply: the pointer goes back and forth by offsets wherever it is.
struct UnknownPlaceCase {
    std::string name;
    std::function<void(SimPlatform&, Preferences&)> arrange;
};

class PointerMoverUnknownPlaceTest : public PointerMoverTest, public ::testing::WithParamInterface<UnknownPlaceCase> {};

TEST_P(PointerMoverUnknownPlaceTest, NudgesBackAndForthByOffsets) {
    // From here on the platform gives no pointer location, which is a different situation from the
    // unreadable location that makes a step skip.
    sim.pointerEvents().setTellsLocation(false);
    GetParam().arrange(sim, preferences);
    for (int step = 0; step < 4; ++step) {
        EXPECT_EQ(wiggle(), WiggleOutcome::Moved) << step;
        // Each nudge comes after the user's idle time has passed again; our own moves are not the user's.
        sim.advance(30);
    }
    // Nudges by offset are recorded apart from moves to a place, and a mover that does not know
    // the place must not use the latter.
    EXPECT_TRUE(posted().empty());
    const std::vector<DisplayPoint> expected{{3, 0}, {-3, 0}, {3, 0}, {-3, 0}};
    EXPECT_EQ(sim.pointerEvents().postedOffsets(), expected);
}

// Choosing another display or a region elsewhere makes the mover skip when the place is known.
// Here the same choices, and even an empty list of displays, must leave the nudges unchanged.
INSTANTIATE_TEST_SUITE_P(
    Choices, PointerMoverUnknownPlaceTest,
    ::testing::Values(UnknownPlaceCase{"CursorsScreen", [](SimPlatform&, Preferences&) {}},
                      UnknownPlaceCase{"OtherDisplayChosen",
                                       [](SimPlatform& s, Preferences& p) {
                                           s.screens().connect(SimScreens::externalDisplay());
                                           p.screen = ScreenChoice::display(2);
                                       }},
                      UnknownPlaceCase{"ChosenDisplayUnplugged",
                                       [](SimPlatform&, Preferences& p) { p.screen = ScreenChoice::display(2); }},
                      UnknownPlaceCase{"CustomRegionAnywhere",
                                       [](SimPlatform&, Preferences& p) {
                                           p.customRegion = true;
                                           p.regionX = 5000;
                                           p.regionY = 5000;
                                       }},
                      UnknownPlaceCase{"NoDisplayAtAll",
                                       [](SimPlatform& s, Preferences&) { s.screens().setScreens({}); }}),
    [](const auto& info) { return info.param.name; });

// Without a place to check against, the offsets themselves must add up to zero over the sixteen
// steps, or the pointer would wander a little further with each round.
TEST_F(PointerMoverTest, WithoutThePlaceTheCircleStillCloses) {
    sim.pointerEvents().setTellsLocation(false);
    preferences.pattern = Pattern::Circle;
    DisplayPoint sum{0, 0};
    for (int step = 0; step < 16; ++step) {
        ASSERT_EQ(wiggle(), WiggleOutcome::Moved) << step;
        sim.advance(30);
    }
    for (DisplayPoint offset : sim.pointerEvents().postedOffsets()) {
        sum = DisplayPoint{sum.x + offset.x, sum.y + offset.y};
    }
    EXPECT_EQ(sim.pointerEvents().postedOffsets().size(), 16u);
    EXPECT_NEAR(sum.x, 0, 1e-9);
    EXPECT_NEAR(sum.y, 0, 1e-9);
}

TEST_F(PointerMoverTest, WithoutThePlaceTheUserStillComesFirst) {
    sim.pointerEvents().setTellsLocation(false);
    sim.pointerEvents().setSecondsSinceLastEvent(InputEventType::KeyDown, 3);
    EXPECT_EQ(wiggle(), WiggleOutcome::Skipped);
    // After another 30 s the key press is old enough not to matter, so the failing event is the
    // only thing left to stop the nudge. That gives Stayed where the recent key gave Skipped.
    sim.pointerEvents().setEventCreationFails(true);
    sim.advance(30);
    EXPECT_EQ(wiggle(), WiggleOutcome::Stayed);
    EXPECT_TRUE(sim.pointerEvents().postedOffsets().empty());
}

TEST_F(PointerMoverTest, FailedEventCreationPostsNothing) {
    sim.pointerEvents().setEventCreationFails(true);
    EXPECT_EQ(wiggle(), WiggleOutcome::Stayed);
    EXPECT_TRUE(posted().empty());
    // The time is recorded only for a move that was really posted. Otherwise motion by the user
    // could be taken for the echo of a move that never happened.
    EXPECT_EQ(mover.lastInjection, Date::min());
    EXPECT_TRUE(mover.positive);
    // A failed post still uses up its phase but does not turn the direction round.
    EXPECT_EQ(mover.movementPhase, 1);
}

// Sixteen steps use the phases 0 to 15, and the next one starts again at 0 with the pointer back
// at its starting place.
TEST_F(PointerMoverTest, CirclePhaseWrapsAfterFifteen) {
    preferences.pattern = Pattern::Circle;
    sim.pointerEvents().setLocation(DisplayPoint{500, 400});
    for (int step = 0; step < 16; ++step) {
        sim.advance(30);
        ASSERT_EQ(wiggle(), WiggleOutcome::Moved);
    }
    EXPECT_EQ(mover.movementPhase, 0);
    EXPECT_NEAR(sim.pointerEvents().location()->x, 500, 1e-9);
    EXPECT_NEAR(sim.pointerEvents().location()->y, 400, 1e-9);
}

// On a display whose pointer sits on whole pixels, a small circle's sides (0.39 × the distance) are shorter
// than a pixel. Computed from the rounded position each time, the pointer never moved at distance 1.
TEST_F(PointerMoverTest, EveryPatternAtEveryDistanceMovesAWholePixelPointer) {
    sim.pointerEvents().setWholePixels(true);
    const DisplayPoint start{500, 400};
    for (Pattern pattern : allChoices<Pattern>()) {
        for (std::int64_t distance : {1, 2, 3, 5}) {
            SCOPED_TRACE(std::string(spelling(pattern)) + " at " + std::to_string(distance));
            preferences.pattern = pattern;
            // A new mover for each combination, so no phase, direction or remembered position
            // carries over from the one before.
            PointerMover fresh{sim.platform()};
            sim.pointerEvents().setLocation(start);
            int laps = 0;
            // Forty steps are two and a half rounds of sixteen, enough for the phase to wrap
            // twice, after steps 16 and 32.
            for (int step = 0; step < 40; ++step) {
                sim.advance(30);
                DisplayPoint before = *sim.pointerEvents().location();
                // Read before the step, so that a smaller value afterwards shows that the phase
                // has wrapped.
                int phase = fresh.movementPhase;
                ASSERT_EQ(fresh.wiggle(true, false, preferences, distance), WiggleOutcome::Moved);
                DisplayPoint after = *sim.pointerEvents().location();
                EXPECT_NE(after, before) << "step " << step;
                // The far side of the circle is one diameter, twice the distance, from the start;
                // the extra 1 allows for rounding. At distance 1 the limit is 3 pixels.
                EXPECT_LE(std::hypot(after.x - start.x, after.y - start.y), 2.0 * static_cast<double>(distance) + 1);
                // Each time the circle comes round (its phase wraps), the pointer is back at the start, give
                // or take the pixel it is rounded to.
                if (pattern == Pattern::Circle && fresh.movementPhase < phase) {
                    ++laps;
                    EXPECT_LE(std::abs(after.x - start.x), 1.0) << "lap " << laps;
                    EXPECT_LE(std::abs(after.y - start.y), 1.0) << "lap " << laps;
                }
            }
            if (pattern == Pattern::Circle) {
                // Makes sure that the checks inside the lap branch really ran.
                EXPECT_GE(laps, 2);
            }
        }
    }
}

TEST_F(PointerMoverTest, AfterTheUserMovesThePointerTheNextStepStartsWhereTheyLeftIt) {
    sim.pointerEvents().setWholePixels(true);
    preferences.pattern = Pattern::Circle;
    sim.pointerEvents().setLocation(DisplayPoint{500, 400});
    for (int step = 0; step < 3; ++step) {
        sim.advance(30);
        ASSERT_EQ(mover.wiggle(true, false, preferences, 2), WiggleOutcome::Moved);
    }
    // On whole pixels the mover keeps the unrounded position between steps. This is the remembered
    // value that the user's move must make void.
    ASSERT_TRUE(mover.exactPosition.has_value());
    // The user puts the pointer somewhere else (and is idle again by the next step).
    sim.pointerEvents().setLocation(DisplayPoint{800, 600});
    sim.advance(30);
    // The step advances the phase, so the one it will use is read beforehand. After three steps it
    // is 3.
    int phase = mover.movementPhase;
    ASSERT_EQ(mover.wiggle(true, false, preferences, 2), WiggleOutcome::Moved);
    DisplayPoint expected = movementDestination({800, 600}, kBounds, true, 2, Pattern::Circle, phase);
    // The screen gets the rounded point, the mover keeps the exact one. With phase 3 and distance
    // 2 the step is about (-0.765, 0.152), so (799.235, 600.152) is remembered and (799, 600) is
    // posted. Had the old position been kept, both would lie near (500, 400).
    EXPECT_EQ(sim.pointerEvents().posted().back(), (DisplayPoint{std::round(expected.x), std::round(expected.y)}));
    EXPECT_EQ(*mover.exactPosition, expected);
}

} // namespace
} // namespace dorvo
