// SPDX-License-Identifier: GPL-3.0-or-later
#include "PanelFixture.h"

#include "windows/DorvoPalette.h"
#include "windows/DorvoTypography.h"

#include <QApplication>
#include <QDir>
#include <QTest>

namespace dorvo::testing {

// The panel isn't built here, so a test can still change state or palette before makePanel() or
// showPanel() creates it.
PanelFixture::PanelFixture() {
    setDark(false);
    launch();
}

// The palette belongs to the whole application, so it goes back to light for later tests, after
// the panel is gone.
PanelFixture::~PanelFixture() {
    panel.reset();
    setDark(false);
}

void PanelFixture::makePanel() {
    panel = std::make_unique<DorvoPanel>(controller, dorvoAccent());
}

void PanelFixture::showPanel() {
    if (!panel) {
        makePanel();
    }
    sim.userInterface().showPopover();
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
}

void PanelFixture::hidePanel() {
    sim.userInterface().closePopover();
    panel->hide();
}

void PanelFixture::click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    // Comes before the mouse event because the widget's handlers run inside mouseClick().
    clickInPanel();
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

QWidget* PanelFixture::named(const QString& accessibleName) {
    QWidget* found = nullptr;
    int count = 0;
    for (QWidget* widget : panel->findChildren<QWidget*>()) {
        if (widget->accessibleName() == accessibleName) {
            found = widget;
            ++count;
        }
    }
    EXPECT_EQ(count, 1) << "widgets named " << accessibleName.toStdString();
    // EXPECT_EQ lets the test run on, so none or duplicates yield null, which click() then
    // rejects.
    return count == 1 ? found : nullptr;
}

void PanelFixture::setDark(bool dark) {
    applyDorvoPalette(*qobject_cast<QApplication*>(QCoreApplication::instance()), dark);
}

QImage PanelFixture::render() {
    // Needs an existing panel. At ratio 2 painting stays in points: 400 by 660 points fill 800 by
    // 1320 pixels.
    QImage image(DorvoPanel::kWidth * 2, DorvoPanel::kHeight * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    panel->render(&image);
    return image;
}

} // namespace dorvo::testing
