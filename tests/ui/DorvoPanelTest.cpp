// SPDX-License-Identifier: GPL-3.0-or-later
// The panel against the controller on the simulated platform: what each control writes or calls, what each part
// shows, keyboard use and accessible names.
#include "PanelFixture.h"
#include "menubar/AlignedMenuTrigger.h"
#include "menubar/DorvoMascot.h"
#include "menubar/PanelControls.h"
#include "menubar/PanelDecor.h"
#include "menubar/PanelText.h"
#include "menubar/SessionCaption.h"
#include "menubar/SettingControls.h"

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QPaintEvent>
#include <QTest>

namespace dorvo::testing {
namespace {

class DorvoPanelTest : public PanelFixture {
protected:
    void SetUp() override { showPanel(); }

    const DorvoPanel::Parts& parts() { return panel->parts(); }

    // The current event is a key press in the popover at this moment.
    void pressKeyInPanel() {
        sim.advance(0.01);
        sim.userInterface().setCurrentEvent(
            InputEvent{InputEventType::KeyDown, sim.clock().uptime(), EventWindow::Popover});
    }

    static QString accessibleValue(QWidget* widget) {
        return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Value);
    }

    // Clicks the menu item titled `title` in the trigger's open menu.
    void choose(AlignedMenuTrigger* trigger, const QString& title) {
        QMenu* menu = trigger->openMenu();
        ASSERT_NE(menu, nullptr);
        for (QAction* item : menu->actions()) {
            if (item->text() == title) {
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
                QApplication::processEvents();
                return;
            }
        }
        FAIL() << "no item " << title.toStdString();
    }

    static std::vector<std::pair<QString, bool>> menuItems(AlignedMenuTrigger* trigger) {
        std::vector<std::pair<QString, bool>> items;
        if (QMenu* menu = trigger->openMenu()) {
            for (QAction* item : menu->actions()) {
                items.emplace_back(item->text(), item->isChecked());
            }
        }
        return items;
    }
};

TEST_F(DorvoPanelTest, EveryPartHasItsAccessibleName) {
    const QString names[] = {
        "Dorvo the Jostlet",
        "Dorvo works hard so you don't have to.",
        "Dorvo is on smoko",
        "Activate Dorvo",
        "Move every",
        "Increase movement interval",
        "Decrease movement interval",
        "Movement",
        "Tiny",
        "Small",
        "Cheeky",
        "Appearance",
        "Dark/Light Mode",
        "Settings & app rules…",
        "Launch at login…",
        "Don't show startup suggestion again",
        "Permission granted",
        "Exit app",
    };
    for (const QString& name : names) {
        EXPECT_NE(named(name), nullptr) << name.toStdString();
    }
    EXPECT_EQ(named(QString::fromStdString(controller->statusText())), parts().statusText);
    // The two setting rows named like their drop-downs: the row's label and the drop-down itself.
    EXPECT_EQ(parts().modeMenu->accessibleName(), "Shift mode");
    EXPECT_EQ(parts().shiftMenu->accessibleName(), "Shift length");
    EXPECT_EQ(parts().dismissTipButton->toolTip(), "Don't show the startup suggestion again");

    // The drop-downs read as menu buttons whose value is the current choice; the selected segment says so.
    QAccessibleInterface* mode = QAccessible::queryAccessibleInterface(parts().modeMenu);
    EXPECT_EQ(mode->role(), QAccessible::ButtonMenu);
    EXPECT_EQ(mode->text(QAccessible::Name), "Shift mode");
    EXPECT_EQ(mode->text(QAccessible::Value), "Wiggle");
    EXPECT_EQ(accessibleValue(parts().shiftMenu), "Until I stop");
    EXPECT_EQ(accessibleValue(named("Tiny")), "Selected");
    EXPECT_EQ(accessibleValue(named("Small")), "");
}

TEST_F(DorvoPanelTest, MainButtonStartsAndEndsAShiftAndTheStatusFollows) {
    click(parts().mainButton);
    EXPECT_TRUE(controller->hasSession());
    EXPECT_TRUE(controller->running());
    EXPECT_EQ(parts().statusText->text(), "Dorvo's on the clock.");
    EXPECT_TRUE(parts().statusDot->running());
    EXPECT_EQ(parts().statusDot->color(), PanelColors::green(panel->palette()));
    EXPECT_EQ(parts().mainButton->text(), "Pause Dorvo");
    EXPECT_EQ(parts().mainButton->symbol(), PanelSymbol::Pause);
    EXPECT_EQ(named("Dorvo is on the clock"), parts().mascot);

    click(parts().mainButton);
    EXPECT_FALSE(controller->hasSession());
    EXPECT_EQ(parts().statusText->text(), "Dorvo's on smoko.");
    EXPECT_FALSE(parts().statusDot->running());
    EXPECT_EQ(parts().statusDot->color(), PanelColors::red(panel->palette()));
    EXPECT_EQ(parts().mainButton->text(), "Activate Dorvo");
    EXPECT_EQ(parts().mainButton->symbol(), PanelSymbol::Play);
}

TEST_F(DorvoPanelTest, MainButtonStartsNothingWithoutAGenuineEvent) {
    // A press with no input event behind it (a script, a timer) is refused by the controller.
    sim.userInterface().setCurrentEvent(std::nullopt);
    QTest::mouseClick(parts().mainButton, Qt::LeftButton);
    EXPECT_FALSE(controller->hasSession());
    EXPECT_EQ(controller->settingsMessage(), "Activate Dorvo in his panel after unlocking.");
    EXPECT_EQ(parts().mainButton->text(), "Activate Dorvo");
}

TEST_F(DorvoPanelTest, KeyboardReachesAndPressesTheControlsInOrder) {
    // Tab walks the controls top to bottom.
    std::vector<QWidget*> chain;
    QWidget* widget = parts().mainButton;
    do {
        if (widget->focusPolicy() & Qt::TabFocus && widget->isVisibleTo(panel.get()) && widget->isEnabled()) {
            chain.push_back(widget);
        }
        widget = widget->nextInFocusChain();
    } while (widget != parts().mainButton);
    const std::vector<QWidget*> expected = {
        parts().mainButton,
        parts().modeMenu,
        parts().intervalStepper->increaseButton(),
        parts().intervalStepper->decreaseButton(),
        named("Tiny"),
        named("Small"),
        named("Cheeky"),
        parts().shiftMenu,
        parts().appearanceMenu,
        parts().settingsButton,
        parts().loginButton,
        parts().dismissTipButton,
        parts().permissionButton,
        parts().exitButton,
    };
    EXPECT_EQ(chain, expected);

    // Return starts a shift inside the key press; Space ends it.
    parts().mainButton->setFocus(Qt::TabFocusReason);
    pressKeyInPanel();
    QTest::keyClick(parts().mainButton, Qt::Key_Return);
    EXPECT_TRUE(controller->hasSession());
    pressKeyInPanel();
    QTest::keyClick(parts().mainButton, Qt::Key_Space);
    EXPECT_FALSE(controller->hasSession());

    // Space on a segment chooses it; Return on a drop-down opens its menu.
    QTest::keyClick(named("Cheeky"), Qt::Key_Space);
    EXPECT_EQ(controller->distance(), 3);
    QTest::keyClick(parts().shiftMenu, Qt::Key_Return);
    EXPECT_NE(parts().shiftMenu->openMenu(), nullptr);
    parts().shiftMenu->openMenu()->close();
}

struct StepperCase {
    std::int64_t start;
    bool up;
    std::int64_t after;
};

TEST_F(DorvoPanelTest, IntervalStepperMovesByFiveWithin5To3600) {
    const StepperCase cases[] = {
        {30, true, 35}, {30, false, 25}, {3595, true, 3600}, {3599, true, 3600}, {6, false, 5}, {7, false, 5},
    };
    IntervalStepper* stepper = parts().intervalStepper;
    for (const StepperCase& c : cases) {
        controller->setInterval(c.start);
        click(c.up ? stepper->increaseButton() : stepper->decreaseButton());
        EXPECT_EQ(controller->interval(), c.after) << c.start << (c.up ? " up" : " down");
        EXPECT_EQ(stepper->value()->text(), QStringLiteral("%1 sec").arg(c.after));
    }

    // At the ends the button that would leave the range is disabled and does nothing.
    controller->setInterval(3600);
    EXPECT_FALSE(stepper->increaseButton()->isEnabled());
    EXPECT_TRUE(stepper->decreaseButton()->isEnabled());
    click(stepper->increaseButton());
    EXPECT_EQ(controller->interval(), 3600);
    controller->setInterval(5);
    EXPECT_FALSE(stepper->decreaseButton()->isEnabled());
    EXPECT_TRUE(stepper->increaseButton()->isEnabled());
    click(stepper->decreaseButton());
    EXPECT_EQ(controller->interval(), 5);
}

TEST_F(DorvoPanelTest, DistanceSegmentsAndFootnote) {
    click(named("Small"));
    EXPECT_EQ(controller->distance(), 2);
    EXPECT_TRUE(panel->findChild<DistanceSelector*>()->segment(2)->selected());
    EXPECT_EQ(accessibleValue(named("Small")), "Selected");
    EXPECT_EQ(accessibleValue(named("Tiny")), "");
    EXPECT_EQ(parts().footnote->text(), "Moves 2 points. Gives way to your mouse and keyboard.");

    controller->setDistance(1);
    EXPECT_EQ(parts().footnote->text(), "Moves 1 point. Gives way to your mouse and keyboard.");
    controller->setDistance(7);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_FALSE(parts().distanceSelector->segment(i)->selected()) << i;
    }
    EXPECT_EQ(parts().footnote->text(), "Moves 7 points. Gives way to your mouse and keyboard.");

    // A session that reports no input: the nudges come on time whatever the user does, and the note says so.
    sim.texts().givesWay = false;
    controller->refresh();
    EXPECT_EQ(parts().footnote->text(), "Moves 7 points. Can't see your input here to give way.");
}

TEST_F(DorvoPanelTest, ShiftModeMenuListsTheModesAndChoosingWritesPreferences) {
    click(parts().modeMenu);
    QMenu* menu = parts().modeMenu->openMenu();
    ASSERT_NE(menu, nullptr);
    const std::vector<std::pair<QString, bool>> expected = {
        {"Wiggle", true}, {"Quiet keep awake", false}, {"Both", false}};
    EXPECT_EQ(menuItems(parts().modeMenu), expected);
    // At least as wide as the control, its top-left corner 3 points below the control's left edge.
    EXPECT_GE(menu->width(), 190);
    EXPECT_EQ(menu->pos(), parts().modeMenu->mapToGlobal(QPoint(0, 28 + 3)));

    choose(parts().modeMenu, "Quiet keep awake");
    EXPECT_EQ(controller->preferences().mode, Mode::QuietKeepAwake);
    EXPECT_EQ(parts().modeMenu->shownTitle(), "Quiet keep awake");
    // The footer follows the mode.
    EXPECT_FALSE(parts().permissionButton->isVisibleTo(panel.get()));
    EXPECT_TRUE(parts().noPermissionText->isVisibleTo(panel.get()));
}

TEST_F(DorvoPanelTest, ShiftLengthMenuIsRebuiltAroundTheCurrentLength) {
    controller->setShift(45);
    click(parts().shiftMenu);
    const std::vector<std::pair<QString, bool>> with45 = {{"15 minutes", false},  {"30 minutes", false},
                                                          {"45 minutes", true},   {"60 minutes", false},
                                                          {"120 minutes", false}, {"Until I stop", false}};
    EXPECT_EQ(menuItems(parts().shiftMenu), with45);
    EXPECT_EQ(parts().shiftMenu->shownTitle(), "45 minutes");

    choose(parts().shiftMenu, "Until I stop");
    EXPECT_EQ(controller->shift(), 0);
    EXPECT_EQ(parts().shiftMenu->shownTitle(), "Until I stop");
    click(parts().shiftMenu);
    const std::vector<std::pair<QString, bool>> fixed = {{"15 minutes", false},
                                                         {"30 minutes", false},
                                                         {"60 minutes", false},
                                                         {"120 minutes", false},
                                                         {"Until I stop", true}};
    EXPECT_EQ(menuItems(parts().shiftMenu), fixed);
    choose(parts().shiftMenu, "120 minutes");
    EXPECT_EQ(controller->shift(), 120);
}

TEST_F(DorvoPanelTest, AppearanceMenuWritesTheAppearanceAndShowsSystemForAnUnknownValue) {
    click(parts().appearanceMenu);
    choose(parts().appearanceMenu, "Dark");
    EXPECT_EQ(controller->appearance(), AppAppearance::Dark);
    EXPECT_EQ(sim.userInterface().appearance(), AppAppearance::Dark);

    // A value no option has shows "System" and checks the first item.
    controller->setAppearance(Choice<AppAppearance>::fromStored("dark"));
    EXPECT_EQ(parts().appearanceMenu->shownTitle(), "System");
    click(parts().appearanceMenu);
    const std::vector<std::pair<QString, bool>> expected = {{"System", true}, {"Light", false}, {"Dark", false}};
    EXPECT_EQ(menuItems(parts().appearanceMenu), expected);
    parts().appearanceMenu->openMenu()->close();
}

TEST_F(DorvoPanelTest, LinksFollowTheSessionAndTheLoginTip) {
    auto shown = [this](QWidget* widget) { return widget->isVisibleTo(panel.get()); };
    // No session, no login item, tip not dismissed: the login offer.
    EXPECT_TRUE(shown(parts().loginButton));
    EXPECT_TRUE(shown(parts().dismissTipButton));
    EXPECT_FALSE(shown(parts().smokoButton));
    click(parts().dismissTipButton);
    EXPECT_TRUE(controller->startupTipDismissed());
    EXPECT_FALSE(shown(parts().loginButton));
    EXPECT_FALSE(shown(parts().dismissTipButton));

    // A session: "Smoko 15m" snoozes it; the main button still pauses, the dot turns red.
    click(parts().mainButton);
    ASSERT_TRUE(controller->running());
    EXPECT_TRUE(shown(parts().smokoButton));
    click(parts().smokoButton);
    EXPECT_TRUE(controller->snoozeUntil().has_value());
    EXPECT_FALSE(controller->running());
    EXPECT_TRUE(controller->hasSession());
    EXPECT_EQ(parts().mainButton->text(), "Pause Dorvo");
    EXPECT_EQ(parts().mainButton->symbol(), PanelSymbol::Play);
    EXPECT_FALSE(parts().statusDot->running());

    click(parts().settingsButton);
    EXPECT_EQ(sim.userInterface().settingsWindowShows(), 1);
}

TEST_F(DorvoPanelTest, PermissionFooterFollowsTrust) {
    sim.accessibility().setTrusted(false);
    controller->refresh();
    EXPECT_EQ(parts().permissionButton->text(), "Enable Accessibility");
    EXPECT_EQ(parts().permissionButton->symbol(), PanelSymbol::ShieldLock);
    click(parts().permissionButton);
    ASSERT_EQ(sim.userInterface().alerts().size(), 1u);
    EXPECT_EQ(sim.userInterface().alerts()[0].messageText, "Allow Dorvo the Jostlet to move the pointer");

    sim.accessibility().setTrusted(true);
    controller->refresh();
    EXPECT_EQ(parts().permissionButton->text(), "Permission granted");
    EXPECT_EQ(parts().permissionButton->symbol(), PanelSymbol::ShieldCheck);
    EXPECT_EQ(parts().permissionButton->accessibleName(), "Permission granted");
}

// Where nothing can move the pointer, the footer neither claims the permission nor asks for it: it says the
// pointer can't move here, and its prompt explains with one button. The note under the distance promises no
// nudges either.
TEST_F(DorvoPanelTest, PermissionFooterSaysWhenNothingCanMoveThePointer) {
    sim.accessibility().setPointerMechanism(false);
    controller->refresh();
    EXPECT_EQ(parts().footnote->text(), "Shifts keep the system awake here without nudging.");
    EXPECT_EQ(parts().permissionButton->text(), "Pointer can't move here");
    EXPECT_EQ(parts().permissionButton->accessibleName(), "Pointer can't move here");
    EXPECT_EQ(parts().permissionButton->symbol(), PanelSymbol::ShieldLock);
    click(parts().permissionButton);
    ASSERT_EQ(sim.userInterface().alerts().size(), 1u);
    EXPECT_EQ(sim.userInterface().alerts()[0].buttons, (std::vector<std::string>{"OK"}));
    EXPECT_EQ(sim.accessibility().promptCount(), 0);

    sim.accessibility().setPointerMechanism(true);
    controller->setDistance(4);
    controller->refresh();
    EXPECT_EQ(parts().permissionButton->text(), "Permission granted");
    EXPECT_EQ(parts().footnote->text(), "Moves 4 points. Gives way to your mouse and keyboard.");
}

TEST_F(DorvoPanelTest, CaptionRefreshesOnceASecondOnlyWhileShown) {
    controller->setShift(60);
    click(parts().mainButton);
    SessionCaption* caption = parts().caption;
    EXPECT_TRUE(caption->ticking());
    EXPECT_EQ(caption->text(), "Wiggle • 60m 0s remaining");

    // Virtual time passes without any property change; the caption catches up within a second.
    sim.clock().advance(125);
    EXPECT_TRUE(QTest::qWaitFor([&] { return caption->text() == "Wiggle • 57m 55s remaining"; }, 2500));

    hidePanel();
    EXPECT_FALSE(caption->ticking());
    sim.clock().advance(60);
    QTest::qWait(1300);
    EXPECT_EQ(caption->text(), "Wiggle • 57m 55s remaining");

    // Opening shows the current summary at once.
    showPanel();
    EXPECT_TRUE(caption->ticking());
    EXPECT_EQ(caption->text(), "Wiggle • 56m 55s remaining");
}

TEST_F(DorvoPanelTest, ExitEndsTheSessionSettlesTheMascotClosesAndQuits) {
    click(parts().mainButton);
    ASSERT_TRUE(controller->running());
    click(parts().exitButton);
    EXPECT_FALSE(controller->hasSession());
    EXPECT_EQ(controller->statusText(), "Dorvo's on smoko.");
    EXPECT_FALSE(controller->animator().visible());
    EXPECT_FALSE(controller->animator().targetRunning());
    EXPECT_FALSE(sim.userInterface().popoverShown());
    EXPECT_TRUE(sim.userInterface().terminated());
}

TEST_F(DorvoPanelTest, DestroyedPanelNoLongerObserves) {
    panel.reset();
    // Under AddressSanitizer a notification reaching the destroyed panel would fail here.
    controller->setInterval(40);
    controller->setDistance(2);
    SUCCEED();
}

} // namespace
} // namespace dorvo::testing

namespace dorvo::testing {
namespace {

const std::string kUnreadSentence =
    "Couldn't read the settings from /home/u/.config/dorvo/defaults.json (Permission "
    "denied); Dorvo runs on the defaults and keeps changes in memory, unsaved, until it "
    "can read them.";

// Launched while the store cannot read the user's settings file.
class UnreadSettingsPanelTest : public PanelFixture {
protected:
    void SetUp() override {
        sim.defaults().onTryAgainForTesting([this] {
            ++tries;
            if (readable) {
                sim.defaults().setStateForTesting(true, "");
            }
        });
        sim.defaults().setStateForTesting(false, kUnreadSentence);
        // Launched again, now that the store cannot read (the fixture launched with a readable store).
        subscription.reset();
        controller.reset();
        launch();
        showPanel();
    }

    bool shown(QWidget* widget) { return widget->isVisibleTo(panel.get()); }

    int tries = 0;
    bool readable = false;
};

// The panel was silent while Dorvo ran on defaults over an unreadable file: its footer now says why, offers
// "Try again", and tells when the file's settings replaced the changes made meanwhile.
TEST_F(UnreadSettingsPanelTest, FooterSaysWhyTheSettingsCouldNotBeReadAndTriesAgain) {
    const DorvoPanel::Parts& p = panel->parts();
    ASSERT_TRUE(shown(p.settingsNotice));
    EXPECT_EQ(p.settingsNotice->text().toStdString(), kUnreadSentence);
    ASSERT_TRUE(shown(p.retrySettingsButton));
    EXPECT_EQ(named("Try again"), p.retrySettingsButton);

    // A change meanwhile is kept in memory and not written.
    const int writes = sim.defaults().writeCount();
    click(p.intervalStepper->increaseButton());
    EXPECT_EQ(controller->interval(), 35);
    EXPECT_EQ(sim.defaults().writeCount(), writes);

    click(p.retrySettingsButton);
    EXPECT_EQ(tries, 1);
    EXPECT_EQ(p.settingsNotice->text().toStdString(), kUnreadSentence) << "still unreadable";

    readable = true;
    click(p.retrySettingsButton);
    EXPECT_EQ(tries, 2);
    EXPECT_EQ(p.settingsNotice->text(),
              "Settings loaded; they replace the changes made while the file couldn't be read.");
    EXPECT_FALSE(shown(p.retrySettingsButton));
    EXPECT_EQ(controller->interval(), 30) << "the stored settings win";

    hidePanel();
    showPanel();
    EXPECT_FALSE(shown(p.settingsNotice)) << "told once";
    EXPECT_FALSE(shown(p.retrySettingsButton));
}

// Records the paint events of every widget: which widget, and the region it repaints in the panel's coordinates.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget* panel) : panel_(panel) { QCoreApplication::instance()->installEventFilter(this); }
    ~PaintRecorder() override { QCoreApplication::instance()->removeEventFilter(this); }

    std::vector<std::pair<QString, QRegion>> paints;

    bool eventFilter(QObject* object, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(object);
        if (event->type() == QEvent::Paint && widget != nullptr && (widget == panel_ || panel_->isAncestorOf(widget))) {
            const QRegion region = static_cast<QPaintEvent*>(event)->region();
            paints.emplace_back(QString::fromUtf8(widget->metaObject()->className()),
                                region.translated(widget->mapTo(panel_, QPoint())));
        }
        return false;
    }

private:
    QWidget* panel_;
};

// While Dorvo moves, his frames repaint the square he is drawn in, never the rest of the panel (his view is wider
// than the square).
TEST_F(DorvoPanelTest, MascotFramesRepaintOnlyHisSquare) {
    DorvoMascot* mascot = parts().mascot;
    ASSERT_TRUE(mascot->animating());
    const auto drawnFrames = [&](int count) {
        const int target = mascot->framesDrawn() + count;
        return QTest::qWaitFor([&] { return mascot->framesDrawn() >= target; }, 10000);
    };
    ASSERT_TRUE(drawnFrames(2)); // the panel's first paint is whole
    const QRect square = mascot->drawnRect().translated(mascot->mapTo(panel.get(), QPoint()));
    ASSERT_LT(square.width(), mascot->width());

    PaintRecorder recorder(panel.get());
    ASSERT_TRUE(drawnFrames(4));
    ASSERT_FALSE(recorder.paints.empty());
    for (const auto& [widget, region] : recorder.paints) {
        EXPECT_TRUE((region - QRegion(square)).isEmpty())
            << widget.toStdString() << " repaints beyond the mascot's square";
    }
}

} // namespace
} // namespace dorvo::testing
