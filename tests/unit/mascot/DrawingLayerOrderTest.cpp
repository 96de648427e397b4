// SPDX-License-Identifier: GPL-3.0-or-later
#include "DrawingTestRig.h"

#include <gtest/gtest.h>

namespace dorvo {
namespace {

using testing::DrawingRecorder;

// Tests here draw single mascot frames into a recorder and check which layers come out, in what
// order, and with which clips, opacity and transform. A test fills a RigState, sends it through
// drawFrame to DorvoDrawing::draw, then reads the recorder as one string of layer names or as
// positions of a given picture. Pictures are recognised by address, so the rig drawn must be the
// rig asked about. Records pile up across frames, which is why loops reusing the fixture's
// recorder clear it first. At 156 by 156 the frame scale is one, so expected numbers are plain
// design coordinates.
constexpr Size kDesign{156, 156};

// Records one frame of a test rig.
class DrawingLayerOrder : public ::testing::Test {
protected:
    DorvoRig rig = testing::makeTestRig();
    DrawingRecorder recorder;

    void drawFrame(const RigState& state, double clock = 0, bool moving = false) {
        DorvoDrawing::draw(recorder, kDesign, state, clock, moving, rig);
    }
    std::string signature() const { return testing::layerSignature(rig, recorder); }
    // Gives positions in drawing order, so a smaller index lies beneath a larger one. The result
    // is empty if the picture was not drawn, so callers assert its size before indexing.
    std::vector<std::size_t> images(const RgbaImage& image) const {
        return recorder.find([&](const auto& r) { return r.image == &image; });
    }
};

TEST_F(DrawingLayerOrder, StillWorkingFrameDrawsEveryLayerOnceInOrder) {
    drawFrame(RigState{});
    EXPECT_EQ(signature(), "shadow leg bootL body leg bootR body head body face face arm arm hand hand");
    EXPECT_EQ(recorder.saves, recorder.restores);
}

TEST_F(DrawingLayerOrder, ArmsGoBehindTheHeadOnlyWhenArmsBehindIsSet) {
    struct Case {
        double armsBehind;
        const char* expected;
    };
    // The switch is a strict threshold, not a blend: 0.002 already puts both arms and both hands
    // before the head, while exactly 0.001 still leaves them in front.
    for (const Case c : {Case{1, "shadow leg bootL body leg bootR body arm arm hand hand head body face face"},
                         Case{0.002, "shadow leg bootL body leg bootR body arm arm hand hand head body face face"},
                         Case{0.001, "shadow leg bootL body leg bootR body head body face face arm arm hand hand"},
                         Case{0, "shadow leg bootL body leg bootR body head body face face arm arm hand hand"}}) {
        recorder.records.clear();
        RigState state;
        state.armsBehind = c.armsBehind;
        drawFrame(state);
        EXPECT_EQ(signature(), c.expected) << "armsBehind " << c.armsBehind;
    }
}

TEST_F(DrawingLayerOrder, NothingAtAllWithoutACompleteAtlas) {
    struct Case {
        const char* name;
        void (*spoil)(DorvoRig&);
    };
    // The part and boot counts must match exactly: a seventh part stops the drawing just as a
    // missing one does.
    for (const Case c : {Case{"empty", [](DorvoRig& r) { r = DorvoRig{}; }},
                         Case{"five parts", [](DorvoRig& r) { r.parts.pop_back(); }},
                         Case{"one boot", [](DorvoRig& r) { r.boots.pop_back(); }},
                         Case{"seven parts", [](DorvoRig& r) { r.parts.emplace_back(2, 2); }}}) {
        DorvoRig spoilt = testing::makeTestRig();
        c.spoil(spoilt);
        DrawingRecorder empty;
        // Smoking, fresh dust and full ash in a moving frame give the props every reason to
        // appear, so an empty recorder shows that the atlas check comes before them too.
        RigState state = RigState::smokingPose();
        state.impactAge = 0.1;
        state.ash = 1;
        DorvoDrawing::draw(empty, kDesign, state, 1, true, spoilt);
        EXPECT_TRUE(empty.records.empty()) << c.name;
        EXPECT_EQ(empty.saves, 0) << c.name;
    }
}

TEST_F(DrawingLayerOrder, WithoutFaceVariantsTheHeadIsCellZeroAndNoOverlays) {
    rig.neutralBody.reset();
    rig.expressionBody.reset();
    drawFrame(RigState{});
    // The head now uses the same picture as the torso, so it is reported as "body". The three in a
    // row are torso, head and smile window; both "face" entries are gone.
    EXPECT_EQ(signature(), "shadow leg bootL body leg bootR body body body arm arm hand hand");
}

// Whether the operation's clips include the ground-line rectangle.
bool clippedAtGround(const DrawingRecorder::Record& r) {
    // Compares the clip's path in its own coordinates and ignores the transform it was set under.
    // The rectangle ends at y = -20 + 174.2 = 154.2 and overhangs the 156-wide square on both
    // sides, so within the square only its lower edge cuts anything.
    for (const auto& clip : r.clips) {
        if (clip.path == Path::rectangle(Rect::make(-20, -20, 200, 174.2))) {
            return true;
        }
    }
    return false;
}

TEST_F(DrawingLayerOrder, RaisedRightBootIsNotCutAtTheGroundAndItsLegIsRedrawnAboveALiftOfOne) {
    struct Case {
        double lift;
        bool rightClipped;
        int legs;
        double redrawOpacity;
    };
    // Two separate thresholds are tried. The ground clip goes once the lift reaches 0.001, and
    // negative lifts count as standing. The extra leg appears above 1 and fades in over five
    // units: 3.5 gives (3.5 - 1) / 5 = 0.5, and from 6 on it stays at 1.
    for (const Case c : {Case{0, true, 2, 0}, Case{-3, true, 2, 0}, Case{0.0009, true, 2, 0}, Case{0.001, false, 2, 0},
                         Case{1, false, 2, 0}, Case{3.5, false, 3, 0.5}, Case{6, false, 3, 1}, Case{16, false, 3, 1}}) {
        recorder.records.clear();
        RigState state;
        state.bootLift = c.lift;
        drawFrame(state);
        const auto left = images(rig.boots[0]);
        const auto right = images(rig.boots[1]);
        ASSERT_EQ(left.size(), 1u);
        ASSERT_EQ(right.size(), 1u);
        EXPECT_TRUE(clippedAtGround(recorder.records[left[0]])) << "lift " << c.lift;
        EXPECT_EQ(clippedAtGround(recorder.records[right[0]]), c.rightClipped) << "lift " << c.lift;

        // The outline width picks out one stroke per leg; the narrower fur stroke on top of it is
        // not counted.
        const auto legs = recorder.find([](const auto& r) { return r.style.lineWidth == 7.8; });
        ASSERT_EQ(static_cast<int>(legs.size()), c.legs) << "lift " << c.lift;
        if (c.legs == 3) {
            // The third leg stroke must come after the right boot, or the raised boot would cover
            // it.
            EXPECT_GT(legs[2], right[0]);
            EXPECT_NEAR(recorder.records[legs[2]].opacity, c.redrawOpacity, 1e-9) << "lift " << c.lift;
        }
    }
}

TEST_F(DrawingLayerOrder, SmileWindowGrowsWithTheSmileAndClosesWhileTheMouthIsBusy) {
    struct Case {
        double smile;
        double mouthContact;
        double pucker;
        double windowHeight; // 0: no window
        double mouthOpacity;
    };
    // The window is 44 high times the smile, times what the busier of the two mouth values leaves
    // over. The last case tells the larger value from a sum: contact 0.5 and pucker 0.25 give 44 *
    // (1 - 0.5) = 22, and the mouth overlay takes the same 0.5 as its opacity.
    for (const Case c : {Case{1, 0, 0, 44, 0}, Case{0.5, 0, 0, 22, 0}, Case{0.0005, 0, 0, 0, 0}, Case{1, 1, 0, 0, 1},
                         Case{1, 0, 1, 0, 1}, Case{1, 0.5, 0.25, 22, 0.5}}) {
        recorder.records.clear();
        RigState state;
        state.smile = c.smile;
        state.mouthContact = c.mouthContact;
        state.pucker = c.pucker;
        drawFrame(state);

        const auto bodies = images(rig.parts[0]);
        const auto head = images(*rig.neutralBody);
        ASSERT_EQ(head.size(), 1u);
        std::vector<std::size_t> windows;
        for (std::size_t i : bodies) {
            // The torso uses this picture too, but before the head, so only copies drawn after the
            // head are smile windows.
            if (i > head[0]) {
                windows.push_back(i);
            }
        }
        if (c.windowHeight == 0) {
            EXPECT_TRUE(windows.empty()) << "smile " << c.smile << " contact " << c.mouthContact;
        } else {
            ASSERT_EQ(windows.size(), 1u);
            // The last clip is the innermost one, set for the window itself. Its middle stays at y
            // = 50, so the window opens equally up and down.
            const Path::Element& clip = recorder.records[windows[0]].clips.back().path.elements().front();
            EXPECT_EQ(clip.kind, Path::Kind::Ellipse);
            EXPECT_NEAR(clip.rect.size.height, c.windowHeight, 1e-9);
            EXPECT_NEAR(clip.rect.midY(), 50, 1e-9);
        }
        const auto faces = images(*rig.expressionBody);
        ASSERT_EQ(faces.size(), 2u);
        EXPECT_NEAR(recorder.records[faces[1]].opacity, c.mouthOpacity, 1e-9);
    }
}

TEST_F(DrawingLayerOrder, EyesBlinkOnlyInMovingFrames) {
    struct Case {
        bool moving;
        double clock;
        double inhale;
        double eyes;
    };
    for (const Case c :
         {Case{false, 4.6, 0.4, 0.06}, Case{false, 0, 0, 0}, Case{true, 4.6, 0, 1}, Case{true, 4.6 + 4.9, 0.4, 1},
          Case{true, 4.6 + 0.0425, 0.4, 0.56}, Case{true, 4.6 - 0.09, 0, 0}, Case{true, 1, 1, 0.15}}) {
        recorder.records.clear();
        RigState state;
        state.inhale = c.inhale;
        drawFrame(state, c.clock, c.moving);
        const auto faces = images(*rig.expressionBody);
        ASSERT_EQ(faces.size(), 2u);
        EXPECT_NEAR(recorder.records[faces[0]].opacity, c.eyes, 1e-6) << "clock " << c.clock << " moving " << c.moving;
    }
}

TEST_F(DrawingLayerOrder, HandsTurnWithTheirForearms) {
    // Still default pose: the body transform is the identity, so each hand sits at its wrist.
    for (const double wrist : {-12.0, 20.0}) {
        recorder.records.clear();
        RigState state;
        state.rightWristAngle = wrist;
        drawFrame(state);
        const auto hands = images(rig.parts[3]);
        ASSERT_EQ(hands.size(), 2u);
        const auto& left = recorder.records[hands[0]];
        const auto& right = recorder.records[hands[1]];
        // The picture is centred on the origin, so the translation checked below is the wrist
        // itself and turning the hand does not move it.
        EXPECT_EQ(left.rect, Rect::make(-6, -6.5, 12, 13));
        EXPECT_NEAR(left.transform.tx, 63, 1e-9);
        EXPECT_NEAR(left.transform.ty, 104, 1e-9);
        EXPECT_NEAR(testing::rotationDegrees(left.transform), 6.6579, 1e-3);
        EXPECT_NEAR(right.transform.tx, 115, 1e-9);
        EXPECT_NEAR(right.transform.ty, 106, 1e-9);
        // The wrist angle is added in degrees to the forearm's direction, and on the right hand
        // only; the left keeps its angle in both passes.
        EXPECT_NEAR(testing::rotationDegrees(right.transform), 141.4588 + wrist, 1e-3);
    }
}

TEST_F(DrawingLayerOrder, FrameIsScaledFromTheDesignSquare) {
    // Unequal sides show that each axis scales by itself: 312 / 156 = 2 across and 156 / 156 = 1
    // down. The shadow carries no transform of its own, so it shows the frame's scale directly.
    DorvoDrawing::draw(recorder, Size{312, 156}, RigState{}, 0, false, rig);
    const auto shadow = recorder.find([&](const auto& r) { return testing::layerName(rig, r) == "shadow"; });
    ASSERT_EQ(shadow.size(), 1u);
    EXPECT_EQ(recorder.records[shadow[0]].transform, AffineTransform::scaling(2, 1));
}

} // namespace
} // namespace dorvo
