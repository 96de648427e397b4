// SPDX-License-Identifier: GPL-3.0-or-later
#include "DrawingTestRig.h"
#include "mascot/DorvoProps.h"

#include <gtest/gtest.h>

namespace dorvo {
namespace {

using testing::DrawingRecorder;
using testing::isColor;

// Checks when the cigarette, smoke, dust, ash and lighter are drawn, and with what geometry, blur
// and opacity. Cigarette and smoke tests draw whole frames through the fixture and pick props out
// by paint, blur and operation, since props have no picture to recognise them by. Dust, ash and
// lighter tests call their drawing function directly on a fresh recorder, so every record there
// belongs to the prop. Many cases sit just either side of a threshold, so a small change of a
// cut-off in the drawing code shows up here.
const Color kPaper = Color::rgb(0.95, 0.94, 0.89);

class DrawingProps : public ::testing::Test {
protected:
    DorvoRig rig = testing::makeTestRig();
    DrawingRecorder recorder;

    // Clears the records before drawing, so counts concern the latest frame only. Indices and
    // references taken from an earlier frame must not be used afterwards.
    void drawFrame(const RigState& state, double clock, bool moving) {
        recorder.records.clear();
        DorvoDrawing::draw(recorder, Size{156, 156}, state, clock, moving, rig);
    }
    // Takes a plain function pointer, which is why the predicates below are static and capture
    // nothing.
    std::size_t count(bool (*predicate)(const DrawingRecorder::Record&)) const {
        return recorder.find(predicate).size();
    }
    static bool isPaper(const DrawingRecorder::Record& r) {
        return r.op == DrawingRecorder::Op::Fill && isColor(r.paint, kPaper);
    }
    static bool isBlurred(const DrawingRecorder::Record& r) { return r.blur > 0; }
    // The operation matters as well as the paint, because arms carry a linear gradient too, but as
    // a fill.
    static bool isWisp(const DrawingRecorder::Record& r) {
        return r.op == DrawingRecorder::Op::Stroke && std::holds_alternative<LinearGradient>(r.paint);
    }
    static bool isPuff(const DrawingRecorder::Record& r) {
        return r.op == DrawingRecorder::Op::Fill && r.blur > 0 && isColor(r.paint, Color::gray());
    }
};

// Turns on inhaling and exhaling together, half a second into the breath, so that a test need only
// switch off the one input it is about.
RigState smoking() {
    RigState state = RigState::smokingPose();
    state.inhale = 1;
    state.exhale = 1;
    state.exhaleAge = 0.5;
    return state;
}

TEST_F(DrawingProps, CigaretteIsDrawnOnlyWhenVisibleAndInFrontUnlessFree) {
    struct Case {
        double alpha;
        double free;
        std::size_t papers;
        bool behindFigure;
    };
    // An alpha of 0.001 counts as invisible. The cigarette moves behind the figure only when
    // almost fully free: 0.98 is still in front, 0.991 is behind.
    for (const Case c : {Case{1, 0, 1, false}, Case{0.001, 0, 0, false}, Case{0, 0, 0, false}, Case{1, 0.98, 1, false},
                         Case{1, 0.991, 1, true}, Case{1, 1, 1, true}}) {
        RigState state = smoking();
        state.cigaretteAlpha = c.alpha;
        state.cigaretteFree = c.free;
        drawFrame(state, 0, false);
        const auto papers = recorder.find(isPaper);
        ASSERT_EQ(papers.size(), c.papers) << "alpha " << c.alpha;
        // No ember and no glow either when the cigarette is not drawn.
        const auto embers = recorder.find([](const auto& r) {
            return r.path.elements().size() == 1 && r.path.elements()[0].rect == Rect::make(15, -1.7, 2.4, 3.4);
        });
        EXPECT_EQ(embers.size(), c.papers);
        if (c.papers == 1) {
            const auto head = recorder.find([&](const auto& r) { return r.image == &*rig.neutralBody; });
            // A smaller index was drawn earlier, so the comparison is true when the head covers
            // the cigarette.
            EXPECT_EQ(papers[0] < head[0], c.behindFigure) << "free " << c.free;
        }
    }
}

TEST_F(DrawingProps, EmberGlowsBlurredOnlyWhileInhaling) {
    RigState state = smoking();
    state.inhale = 0.5;
    drawFrame(state, 0, false);
    const auto glow = recorder.find([](const auto& r) { return isColor(r.paint, Color::orange()) && r.blur > 0; });
    ASSERT_EQ(glow.size(), 1u);
    EXPECT_NEAR(recorder.records[glow[0]].blur, 1.5, 1e-9);
    EXPECT_NEAR(recorder.records[glow[0]].opacity, 0.35 * 0.5, 1e-9);

    state.inhale = 0.1;
    drawFrame(state, 0, false);
    // No blurred record of any kind may remain. This works only because the frame is still: the
    // exhale set by smoking() would add blurred puffs to a moving one.
    EXPECT_EQ(count(isBlurred), 0u);
}

TEST_F(DrawingProps, StillFramesHaveNoSmokeNoExhaleAndNoFlicker) {
    RigState state = smoking();
    state.lighter = 1;
    state.flame = 1;
    drawFrame(state, 0.3, false);
    EXPECT_EQ(count(isWisp), 0u);
    EXPECT_EQ(count(isPuff), 0u);
    // Searches afresh at each call because drawFrame replaces the records. Requiring no blur keeps
    // the ember's orange glow out.
    const auto flames = [&] {
        return recorder.find([](const auto& r) { return isColor(r.paint, Color::orange()) && r.blur == 0; });
    };
    ASSERT_EQ(flames().size(), 1u);
    // Copied, not referenced, since the next drawFrame clears the record it comes from.
    const Path stillFlame = recorder.records[flames()[0]].path;
    drawFrame(state, 0.41, false);
    EXPECT_EQ(recorder.records[flames()[0]].path, stillFlame);

    drawFrame(state, 0.3, true);
    EXPECT_EQ(count(isWisp), 2u);
    EXPECT_GT(count(isPuff), 0u);
    EXPECT_NE(recorder.records[flames()[0]].path, stillFlame);
}

TEST_F(DrawingProps, SmokeWispsNeedALitHeldVisibleCigarette) {
    struct Case {
        const char* name;
        double smoke;
        double lit;
        double free;
        double alpha;
        std::size_t wisps;
    };
    // Each case after the first changes one input. The wisps stop once the cigarette is free by
    // 0.1, though 0.099 still counts as held, and an alpha of 0.5 is already too faint for them.
    for (const Case c : {Case{"smoking", 0.85, 1, 0, 1, 2}, Case{"no smoke", 0.001, 1, 0, 1, 0},
                         Case{"unlit", 0.85, 0.001, 0, 1, 0}, Case{"flying", 0.85, 1, 0.1, 1, 0},
                         Case{"barely held", 0.85, 1, 0.099, 1, 2}, Case{"faint", 0.85, 1, 0, 0.5, 0}}) {
        RigState state = smoking();
        state.smoke = c.smoke;
        state.lit = c.lit;
        state.cigaretteFree = c.free;
        state.cigaretteAlpha = c.alpha;
        drawFrame(state, 2, true);
        const auto wisps = recorder.find(isWisp);
        ASSERT_EQ(wisps.size(), c.wisps) << c.name;
        if (c.wisps == 2) {
            EXPECT_NEAR(recorder.records[wisps[0]].blur, 0.65, 1e-9);
            EXPECT_NEAR(recorder.records[wisps[1]].blur, 1.05, 1e-9);
            EXPECT_NEAR(recorder.records[wisps[1]].style.lineWidth, 1.9, 1e-9);
            EXPECT_NEAR(recorder.records[wisps[0]].opacity, 0.34 * c.smoke * c.lit, 1e-9);
            EXPECT_EQ(recorder.records[wisps[0]].path.elements().size(), 33u);
        }
    }
}

TEST_F(DrawingProps, ExhaledPuffsTrailEachOtherAndFadeAfterOneAndAHalfSeconds) {
    struct Case {
        double age;
        std::size_t puffs;
    };
    // The counts fit nine puffs starting 0.07 s apart and living 1.5 s each. At 0.5 s eight have
    // started, the last at 0.49. The ninth starts at 0.56, so at 2.05 s it is 1.49 s old and
    // alone, and at 2.06 s it has reached its end.
    for (const Case c : {Case{-10, 0}, Case{-0.01, 0}, Case{0, 1}, Case{0.07, 2}, Case{0.5, 8}, Case{1, 9},
                         Case{1.49, 9}, Case{2.05, 1}, Case{2.06, 0}}) {
        RigState state = smoking();
        state.exhaleAge = c.age;
        drawFrame(state, 0, true);
        EXPECT_EQ(count(isPuff), c.puffs) << "age " << c.age;
    }
    // The first puff starts small and see-through at the mouth.
    RigState state = smoking();
    state.exhaleAge = 0;
    state.mouthContact = 0;
    drawFrame(state, 0, true);
    const auto puffs = recorder.find(isPuff);
    ASSERT_EQ(puffs.size(), 1u);
    const auto& first = recorder.records[puffs[0]];
    // A puff of age zero is still recorded although its opacity is zero, which is why the count
    // above is 1 at that age.
    EXPECT_NEAR(first.opacity, 0, 1e-12);
    EXPECT_NEAR(first.blur, 0.7, 1e-9);
    EXPECT_NEAR(first.path.elements()[0].rect.size.width, 2, 1e-9);

    state.exhale = 0.001;
    drawFrame(state, 0, true);
    EXPECT_EQ(count(isPuff), 0u);
}

TEST_F(DrawingProps, DustFliesApartForAThirdOfASecondAfterTheStomp) {
    struct Case {
        double age;
        std::size_t puffs;
    };
    // Age zero is included and 0.32 excluded; a negative age means no dust.
    for (const Case c : {Case{-10, 0}, Case{-0.001, 0}, Case{0, 2}, Case{0.31, 2}, Case{0.32, 0}}) {
        DrawingRecorder dust;
        DorvoDrawing::drawDust(dust, c.age);
        EXPECT_EQ(dust.records.size(), c.puffs) << "age " << c.age;
    }
    DrawingRecorder dust;
    DorvoDrawing::drawDust(dust, 0);
    ASSERT_EQ(dust.records.size(), 2u);
    // Both puffs start one unit wide, centred at (93, 153) and (123, 153), so they lie 15 either
    // side of x = 108.
    EXPECT_EQ(dust.records[0].path, Path::ellipse(Rect::make(92.5, 152.5, 1, 1)));
    EXPECT_EQ(dust.records[1].path, Path::ellipse(Rect::make(122.5, 152.5, 1, 1)));
    EXPECT_NEAR(dust.records[0].opacity, 0.25, 1e-12);
    EXPECT_NEAR(dust.records[0].blur, 0.7, 1e-12);
    EXPECT_EQ(dust.saves, dust.restores);
}

TEST_F(DrawingProps, AshFlecksFadeWithTheirState) {
    RigState state;
    state.ash = 0.5;
    DrawingRecorder ash;
    DorvoDrawing::drawAsh(ash, state);
    ASSERT_EQ(ash.records.size(), 3u);
    for (const auto& fleck : ash.records) {
        // The fade is in the colour's own alpha, not in the canvas opacity: ash of 0.5 gives 0.35.
        EXPECT_TRUE(isColor(fleck.paint, Color::gray().withOpacity(0.35)));
    }
    state.ash = 0.001;
    DrawingRecorder none;
    DorvoDrawing::drawAsh(none, state);
    EXPECT_TRUE(none.records.empty());
}

TEST_F(DrawingProps, LighterSitsAboveTheLeftHandWithItsFlame) {
    RigState state;
    state.leftX = 100;
    state.leftY = 70;
    state.lighter = 0.5;
    state.flame = 0.5;
    DrawingRecorder lighter;
    DorvoDrawing::drawLighter(lighter, state, 0, false);
    ASSERT_EQ(lighter.records.size(), 5u); // body fill and outline, cap, outer and inner flame
    // The body starts 12 above the hand's y, 70 - 12 = 58, and is 11 high, so it ends one unit
    // above the hand. The flame's lower edge, 50 + 9 = 59, overlaps the body's top by one.
    EXPECT_EQ(lighter.records[0].path, Path::roundedRectangle(Rect::make(100, 58, 7, 11), 1.5));
    EXPECT_NEAR(lighter.records[0].opacity, 0.5, 1e-12);
    EXPECT_EQ(lighter.records[3].path, Path::ellipse(Rect::make(101, 50, 5, 9)));
    // The flame fades with the lighter as well as by itself: 0.5 * 0.5 = 0.25.
    EXPECT_NEAR(lighter.records[3].opacity, 0.25, 1e-12);

    state.flame = 0;
    DrawingRecorder unlit;
    DorvoDrawing::drawLighter(unlit, state, 0, true);
    EXPECT_EQ(unlit.records.size(), 3u);
    state.lighter = 0.001;
    DrawingRecorder hidden;
    DorvoDrawing::drawLighter(hidden, state, 0, true);
    EXPECT_TRUE(hidden.records.empty());
}

} // namespace
} // namespace dorvo
