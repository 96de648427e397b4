// SPDX-License-Identifier: GPL-3.0-or-later
#include "mascot/DanceCycle.h"
#include "mascot/DorvoRig.h"
#include "mascot/RigPlan.h"
#include "mascot/SmokeCycle.h"
#include "mascot/qt/MascotFrame.h"
#include "mascot/qt/QtArtwork.h"

#include <QImage>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace dorvo {
namespace {

// The source tree this test was built from.
std::filesystem::path sourceTree() {
    return std::filesystem::path(DORVO_SOURCE_DIR);
}

// The program's own pictures from the source tree.
const DorvoRig& artworkRig() {
    // Decoded and built once for the process, since each frame case draws with it.
    static const DorvoRig rig = DorvoRig::build(DorvoRig::files(sourceTree() / "resources", decodePngWithQt));
    return rig;
}

TEST(MascotArtwork, PartsHaveTheSizesTheDrawingPlacesThemAt) {
    const DorvoRig& rig = artworkRig();
    // These checks are fatal because the code below indexes parts and boots and dereferences both
    // bodies.
    ASSERT_EQ(rig.parts.size(), 6u);
    ASSERT_EQ(rig.boots.size(), 2u);
    ASSERT_TRUE(rig.neutralBody.has_value());
    ASSERT_TRUE(rig.expressionBody.has_value());
    // Drawn at twice the design size: the body into 99 × 121, a hand into 12 × 13, each boot into 34 × 20 points.
    // Exactly so, so that the limbs meet the body where the drawing puts them.
    struct Expected {
        // Bound to images inside the static rig, so the pictures are measured without being
        // copied.
        const RgbaImage& image;
        int width;
        int height;
    };
    for (const Expected& e : {Expected{rig.parts[0], 198, 242}, Expected{*rig.neutralBody, 198, 242},
                              Expected{*rig.expressionBody, 198, 242}, Expected{rig.parts[3], 24, 26},
                              Expected{rig.boots[0], 68, 40}, Expected{rig.boots[1], 68, 40}}) {
        EXPECT_EQ(e.image.width(), e.width);
        EXPECT_EQ(e.image.height(), e.height);
    }
}

// One frame to compare. The name is both the golden file's name and, with dashes replaced, the
// test's. The state comes from a function, so it is worked out when the test runs; the clock is
// passed beside it, so the two times must be kept in step by hand.
struct GoldenCase {
    const char* name;
    RigState (*state)();
    double clock;
    bool moving;
    double scale;
};

RigState workingPose() {
    return RigState{};
}
RigState smokingDrag() {
    return SmokeCycle::plan().raw(2.0);
}
RigState exhaling() {
    RigState state = SmokeCycle::plan().raw(3.6);
    // Set by hand on top of the sample, so the frame is drawn with this value whatever raw() gave.
    state.exhaleAge = 0.6;
    return state;
}
RigState stomp() {
    return RigPlan::shift(true, RigState::smokingPose()).sample(1.3, 1.3);
}
RigState dance() {
    return DanceCycle::sample(2.25);
}
RigState lighting() {
    return RigPlan::shift(false, RigState{}).sample(1.65, 1.65);
}

class MascotGolden : public ::testing::TestWithParam<GoldenCase> {};

// Compares a rendered frame with its golden picture: channels may differ by a little everywhere (antialiasing,
// rounding), and by more on a few pixels only. DORVO_UPDATE_GOLDEN=1 rewrites the golden pictures instead.
TEST_P(MascotGolden, FrameMatchesItsGoldenImage) {
    const GoldenCase c = GetParam();
    // Converted like the golden picture below: pixel() returns values as stored, so both sides
    // need the same format.
    const QImage frame =
        renderMascotFrame(artworkRig(), c.state(), c.clock, c.moving, c.scale).convertToFormat(QImage::Format_ARGB32);
    const std::filesystem::path golden = sourceTree() / "tests" / "golden" / (std::string(c.name) + ".png");
    if (const char* update = std::getenv("DORVO_UPDATE_GOLDEN"); update != nullptr && std::string(update) == "1") {
        ASSERT_TRUE(frame.save(QString::fromStdString(golden.string()), "PNG"));
        // Skips so that a rewriting run is not reported as a passed comparison.
        GTEST_SKIP() << "rewrote " << golden;
    }
    QImage expected;
    ASSERT_TRUE(expected.load(QString::fromStdString(golden.string()), "PNG")) << golden;
    expected = expected.convertToFormat(QImage::Format_ARGB32);
    // The loops below read both images at the frame's coordinates.
    ASSERT_EQ(frame.size(), expected.size());

    int visible = 0;
    int different = 0;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            const QRgb a = frame.pixel(x, y);
            const QRgb b = expected.pixel(x, y);
            // Counted in the golden picture, so a blank one fails even when the frame is blank
            // too.
            visible += qAlpha(b) > 0 ? 1 : 0;
            const int delta = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            different += delta > 24 ? 1 : 0;
        }
    }
    EXPECT_GT(visible, frame.width() * frame.height() / 5) << "the mascot should fill a good part of the frame";
    // Half a percent of the pixels may be more than 24 off in some channel, however far off they
    // are. A 312 × 312 frame allows 97344 / 200 = 486 of them and needs more than 19468 visible
    // ones.
    EXPECT_LE(different, frame.width() * frame.height() / 200) << different << " pixels differ from " << golden;
}

INSTANTIATE_TEST_SUITE_P(Frames, MascotGolden,
                         ::testing::Values(GoldenCase{"working-still-2x", workingPose, 0, false, 2},
                                           GoldenCase{"smoking-drag", smokingDrag, 2.0, true, 1},
                                           GoldenCase{"smoking-exhale", exhaling, 3.6, true, 1},
                                           GoldenCase{"flick-stomp", stomp, 1.3, true, 1},
                                           GoldenCase{"dance", dance, 2.25, true, 1},
                                           GoldenCase{"break-lighting", lighting, 1.65, true, 1}),
                         [](const auto& info) {
                             // Test names may not hold a dash, while file names keep it:
                             // flick-stomp runs as flick_stomp and reads flick-stomp.png.
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
} // namespace dorvo
