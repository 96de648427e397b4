// SPDX-License-Identifier: GPL-3.0-or-later
// The mascot view: it redraws on a frame timer only while the animator says the mascot moves, draws one still frame
// otherwise, and names the pose for assistive technologies.
#include "menubar/DorvoMascot.h"

#include "mascot/DorvoAnimator.h"
#include "mascot/qt/MascotFrame.h"
#include "support/EngineFixture.h"
#include "windows/DorvoPalette.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

namespace dorvo::testing {
namespace {

class DorvoMascotTest : public EngineFixture {
protected:
    void SetUp() override {
        construct();
        view = std::make_unique<DorvoMascot>(animator().shared_from_this(), true);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    void TearDown() override { view.reset(); }

    DorvoAnimator& animator() { return controller->animator(); }

    // Frames drawn during `milliseconds` of real time.
    int framesDuring(int milliseconds) {
        const int before = view->framesDrawn();
        QTest::qWait(milliseconds);
        return view->framesDrawn() - before;
    }

    std::unique_ptr<DorvoMascot> view;
};

TEST_F(DorvoMascotTest, AnimatesOnlyWhileVisibleAndStopsWhenStill) {
    EXPECT_FALSE(view->animating());
    EXPECT_LE(framesDuring(200), 1);

    // A moment of the smoking loop where he raises the cigarette: frames come 60 a second (while he holds still
    // between puffs they come less often).
    sim.advance(1.0);
    animator().setVisible(true, false);
    EXPECT_TRUE(view->animating());
    EXPECT_GE(framesDuring(300), 5);

    animator().setVisible(false, false);
    EXPECT_FALSE(view->animating());
    QTest::qWait(50);
    EXPECT_LE(framesDuring(300), 0);
}

TEST_F(DorvoMascotTest, ReducedMotionOrDisabledGivesAStillFrame) {
    sim.motionPreference().setReduceMotion(true);
    animator().setVisible(true, false);
    EXPECT_FALSE(view->animating());

    // Reduced motion asked for while animating: the next frame notices and the timer rests.
    sim.motionPreference().setReduceMotion(false);
    animator().setVisible(true, false);
    ASSERT_TRUE(view->animating());
    sim.motionPreference().setReduceMotion(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->animating(); }, 1000));

    sim.motionPreference().setReduceMotion(false);
    DorvoMascot disabled(animator().shared_from_this(), false);
    disabled.show();
    animator().setVisible(true, false);
    EXPECT_FALSE(disabled.animating());
}

TEST_F(DorvoMascotTest, NamesThePoseAsSoonAsTheTargetChanges) {
    EXPECT_EQ(view->accessibleName(), "Dorvo is on smoko");
    animator().setVisible(true, false);
    animator().transition(true, true);
    ASSERT_TRUE(animator().transitioning());
    EXPECT_EQ(view->accessibleName(), "Dorvo is on the clock");
    animator().transition(false, true);
    EXPECT_EQ(view->accessibleName(), "Dorvo is on smoko");
}

TEST_F(DorvoMascotTest, DrawsAtTheDensityOfWhatItIsRenderedInto) {
    animator().setVisible(true, false);
    view->setScale(0.92);
    view->resize(156, 144);
    EXPECT_DOUBLE_EQ(view->drawnSide(), 156 * 0.92);
    QImage image(312, 288, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(view->frameSizeForTesting(), QSize(287, 287));
    // The mascot is drawn: opaque pixels near the centre, transparent corners.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    int opaque = 0;
    for (int y = 100; y < 200; ++y) {
        for (int x = 120; x < 200; ++x) {
            opaque += qAlpha(image.pixel(x, y)) == 255 ? 1 : 0;
        }
    }
    EXPECT_GT(opaque, 2000);
}

// The pictures of the figure's fixed parts are made once and placed in the frames that follow; made for one density
// and one appearance, they are dropped and made again when either changes, so that a frame is then exactly what a
// view drawing its first frame shows.
TEST_F(DorvoMascotTest, KeptPicturesFollowTheScaleAndTheAppearance) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    applyDorvoPalette(*app, false);
    animator().setVisible(true, false);
    view->setScale(0.92);
    view->resize(156, 144);
    const auto freshFrame = [&](int pixels) {
        const DorvoFrame frame = animator().frame(animator().now(), true);
        return renderMascotFrame(*DorvoRig::shared(), frame.state, frame.clock, frame.moving, pixels / 156.0);
    };
    const auto drawnFrames = [&](int count) {
        const int target = view->framesDrawn() + count;
        return QTest::qWaitFor([&] { return view->framesDrawn() >= target; }, 10000);
    };

    ASSERT_TRUE(drawnFrames(2));
    const int made = view->partsForTesting().renderedForTesting();
    EXPECT_GT(made, 3);
    ASSERT_TRUE(drawnFrames(2));
    EXPECT_EQ(view->partsForTesting().renderedForTesting(), made) << "later frames of the same pose place the pictures";
    EXPECT_EQ(view->frameForTesting(), freshFrame(view->frameSizeForTesting().width()));

    applyDorvoPalette(*app, true);
    ASSERT_TRUE(drawnFrames(1));
    EXPECT_TRUE(view->partsForTesting().look().dark);
    EXPECT_EQ(view->partsForTesting().renderedForTesting(), 2 * made) << "the pictures are made again";
    EXPECT_EQ(view->frameForTesting(), freshFrame(view->frameSizeForTesting().width()));
    applyDorvoPalette(*app, false);

    // Rendered at twice the density: still what a fresh view draws.
    QImage image(312, 288, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    ASSERT_EQ(view->frameSizeForTesting(), QSize(287, 287));
    EXPECT_EQ(view->frameForTesting(), freshFrame(287));
}

// On the panel the view paints the panel's background under each frame itself, and Qt does not repaint the widgets
// beneath it: whatever it leaves unpainted shows the last frame or garbage. Drawn alone over a colour of its own, it
// covers that colour around the mascot with the window colour of the appearance in use.
TEST_F(DorvoMascotTest, PaintsTheBackgroundBeneathItWhenAsked) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    QWidget panel;
    panel.setAutoFillBackground(true);
    panel.resize(200, 160);
    auto* mascot = new DorvoMascot(animator().shared_from_this(), true, &panel);
    mascot->setScale(0.92);
    mascot->setGeometry(10, 8, 180, 144);
    mascot->setPaintsBackground(true);
    EXPECT_TRUE(mascot->testAttribute(Qt::WA_OpaquePaintEvent));
    for (const bool dark : {false, true}) {
        applyDorvoPalette(*app, dark);
        const QRgb window = panel.palette().window().color().rgba();
        QImage image(mascot->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::magenta);
        mascot->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // The view's corners, beside the drawn square, and the empty top left of that square.
        for (const QPoint& point : {QPoint(1, 1), QPoint(178, 142), QPoint(23, 5)}) {
            EXPECT_EQ(image.pixel(point), window) << (dark ? "dark " : "light ") << point.x() << "," << point.y();
        }
        EXPECT_NE(image.pixel(90, 52), window) << "the mascot is drawn over it";
    }
    applyDorvoPalette(*app, false);
}

} // namespace
} // namespace dorvo::testing
