// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "menubar/DorvoPanel.h"
#include "support/EngineFixture.h"

#include <QImage>
#include <QString>
#include <QWidget>
#include <memory>

namespace dorvo::testing {

// The panel over a launched controller on the simulated platform, in the light palette unless a test asks for
// the dark one. The panel is a top-level window on the test's X server while shown.
class PanelFixture : public EngineFixture {
protected:
    PanelFixture();
    ~PanelFixture() override;

    // Makes the panel (hidden).
    void makePanel();
    // Opens the popover in the simulated world (the animator becomes visible) and shows the panel.
    void showPanel();
    // Closes the popover and hides the panel.
    void hidePanel();
    // The user clicks `widget` in the panel: the simulated current event is a click in the popover at this moment.
    void click(QWidget* widget);
    // The panel's descendant with this accessible name; fails the test when there is none or more than one.
    QWidget* named(const QString& accessibleName);
    // Switches the application between the light and the dark palette.
    void setDark(bool dark);
    // The panel drawn at two pixels per point.
    QImage render();

    std::unique_ptr<DorvoPanel> panel;
};

} // namespace dorvo::testing
