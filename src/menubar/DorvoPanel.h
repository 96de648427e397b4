// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Subscription.h"

#include <QColor>
#include <QWidget>
#include <memory>

namespace dorvo {

class AlignedMenuTrigger;
class AppDelegate;
class DistanceSelector;
class DorvoMascot;
class IntervalStepper;
class MainButton;
class PanelText;
class PlainButton;
class SessionCaption;
class StatusDot;

// The popover's content, 400 × 660: the title, the mascot, the status card with the session caption and the main
// start/pause button, the shift mode, movement interval, distance and shift length, the appearance choice, links
// to the settings window and the login-item settings, the Accessibility permission and "Exit app".
//
// It keeps no state of its own: every part shows one of the controller's observable properties and is brought up
// to date whenever the controller notifies a change; every control writes one property or calls one operation of
// the controller, inside the handling of the click or key press that triggered it. Main thread only.
class DorvoPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 660;

    // `tint` is the panel's accent: the card, the main button, the selected distance, the permission link.
    DorvoPanel(std::shared_ptr<AppDelegate> model, QColor tint, QWidget* parent = nullptr);
    ~DorvoPanel() override;

    // Reads every observed property again (runs on each change the controller notifies).
    void evaluate();

    // The main button's words: "Pause Dorvo" while there is a session or Dorvo works, else "Activate Dorvo".
    static QString mainActionTitle(bool running, bool hasSession);
    // "Exit app": ends the session, settles the mascot, closes the popover and quits.
    static void exitApp(AppDelegate& model);
    const QColor& tint() const { return tint_; }

    // The parts, for the popover and the views' tests.
    struct Parts {
        PanelText* title = nullptr;
        PanelText* subtitle = nullptr;
        DorvoMascot* mascot = nullptr;
        QWidget* statusCard = nullptr;
        StatusDot* statusDot = nullptr;
        PanelText* statusText = nullptr;
        SessionCaption* caption = nullptr;
        MainButton* mainButton = nullptr;
        AlignedMenuTrigger* modeMenu = nullptr;
        IntervalStepper* intervalStepper = nullptr;
        DistanceSelector* distanceSelector = nullptr;
        AlignedMenuTrigger* shiftMenu = nullptr;
        PanelText* footnote = nullptr;
        PanelText* appearanceLabel = nullptr;
        AlignedMenuTrigger* appearanceMenu = nullptr;
        PlainButton* settingsButton = nullptr;
        PlainButton* smokoButton = nullptr;
        PlainButton* loginButton = nullptr;
        PlainButton* dismissTipButton = nullptr;
        PlainButton* permissionButton = nullptr;
        PanelText* noPermissionText = nullptr;
        PlainButton* exitButton = nullptr;
        // Above the footer's row, while there is one: the controller's notice about the settings file, and
        // "Try again" while that notice is a failure.
        PanelText* settingsNotice = nullptr;
        PlainButton* retrySettingsButton = nullptr;
    };
    const Parts& parts() const { return parts_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    // Lays the parts out, top to bottom (DorvoPanelLayout.cpp).
    void build();
    // Connects each control to the property it writes or the operation it calls.
    void connectControls();

    std::shared_ptr<AppDelegate> model_;
    QColor tint_;
    Parts parts_;
    std::unique_ptr<Subscription> subscription_;
};

} // namespace dorvo
