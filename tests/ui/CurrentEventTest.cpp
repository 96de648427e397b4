// SPDX-License-Identifier: GPL-3.0-or-later
// The current input event as the controller sees it: real clicks (xdotool, through the X server) in the
// popover and the settings window, and nothing in a timer.
#include "support/qt/UiTestSupport.h"
#include "menubar/PopoverHost.h"
#include "menubar/QtUserInterface.h"
#include "platform/sim/SimClock.h"
#include "support/qt/PrivateBus.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>
#include <map>

namespace dorvo {
namespace {

using testing::waitUntil;
using testing::xdotool;

// What the content's button saw while its press and click were handled, and what a timer saw right after.
struct Seen {
    // Each of these stays empty if its handler never ran and also if currentEvent() had nothing to
    // give.
    std::optional<InputEvent> atPress;
    std::optional<InputEvent> atClick;
    std::optional<InputEvent> inTimer;
    // Needed because an empty inTimer is the expected result: this flag tells "the timer ran and
    // saw nothing" from "the timer has not run yet".
    bool timerRan = false;
};

// The lambdas keep ui and seen by reference, so both must outlive the click and the timer it
// starts. The parent owns the button.
QWidget* recordingButton(QWidget* parent, QtUserInterface& ui, Seen& seen) {
    auto* button = new QPushButton(QStringLiteral("Activate"), parent);
    button->setObjectName(QStringLiteral("probe"));
    button->setMinimumHeight(200);
    QObject::connect(button, &QPushButton::pressed, [&ui, &seen] { seen.atPress = ui.currentEvent(); });
    // clicked is emitted while the button handles the mouse release, so the event noted here is
    // the release and not the press.
    QObject::connect(button, &QPushButton::clicked, [&ui, &seen] {
        seen.atClick = ui.currentEvent();
        // A zero timeout fires on a later turn of the event loop, after the release has been dealt
        // with, where no input event should be current any more.
        QTimer::singleShot(0, [&ui, &seen] {
            seen.inTimer = ui.currentEvent();
            seen.timerRan = true;
        });
    });
    return button;
}

// The widget must already be on the screen, or the mapped point means nothing to the X server. A
// failed ASSERT here leaves this helper alone; the calling test carries on.
void clickCentreOf(QWidget* widget) {
    QPoint centre = widget->mapToGlobal(widget->rect().center());
    ASSERT_TRUE(xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"}));
}

// Notes the current event while each key event reaches a widget.
class KeyProbe : public QObject {
public:
    KeyProbe(QtUserInterface& ui, std::vector<InputEvent>& keys, QObject* parent)
        : QObject(parent), ui_(ui), keys_(keys) {}
    // A key event without a current event adds nothing, so it shows up as a list that is too
    // short.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            if (auto current = ui_.currentEvent()) {
                keys_.push_back(*current);
            }
        }
        // False lets the event go on to the widget, so watching does not change what the keys do.
        return false;
    }

private:
    QtUserInterface& ui_;
    std::vector<InputEvent>& keys_;
};

// Members are built in the order they are declared and ui takes references from the others, so bus
// and clock must stay above it.
class CurrentEventTest : public ::testing::Test {
protected:
    // A bus without a tray watcher: the popover is shown directly, as the controller's openPanel does.
    testing::PrivateBus bus;
    SimClock clock;
    QtUserInterface ui{*qApp, clock, bus.connection(), 0};
    Seen seen;
};

TEST_F(CurrentEventTest, AClickInThePopoverIsAPopoverEventStampedWithTheUptimeAndIsGoneAfterwards) {
    ui.setPopoverContent([this](QWidget* parent) { return recordingButton(parent, ui, seen); });
    ui.setupPopover(400, 660, nullptr, nullptr);
    // With no tray item, PopoverHost::placement goes by the pointer: at x 300 a panel 400 wide
    // starts at 300 - 200 = 100, inside the screen.
    ASSERT_TRUE(xdotool({"mousemove", "300", "20"}));
    ui.showPopover();
    ASSERT_TRUE(waitUntil([&] { return ui.popoverForTesting()->windowHandle()->isExposed(); }));
    testing::pause(200);
    // The stamp expected below is 1234.5, so the clock stood at 1000 before this step. Advancing
    // after the popover is up shows that the stamp belongs to the click and not to the showing.
    clock.advance(234.5);

    auto* probe = ui.popoverForTesting()->findChild<QPushButton*>(QStringLiteral("probe"));
    ASSERT_NE(probe, nullptr);
    clickCentreOf(probe);
    // The timer starts from the click handler, so this one wait covers the press, the click and
    // the timer.
    ASSERT_TRUE(waitUntil([&] { return seen.timerRan; }));

    ASSERT_TRUE(seen.atPress.has_value());
    EXPECT_EQ(seen.atPress->type, InputEventType::LeftMouseDown);
    EXPECT_EQ(seen.atPress->window, EventWindow::Popover);
    EXPECT_DOUBLE_EQ(seen.atPress->timestamp, 1234.5);
    ASSERT_TRUE(seen.atClick.has_value());
    EXPECT_EQ(seen.atClick->type, InputEventType::LeftMouseUp);
    EXPECT_EQ(seen.atClick->window, EventWindow::Popover);
    EXPECT_FALSE(seen.inTimer.has_value());
    EXPECT_FALSE(ui.currentEvent().has_value());
    EXPECT_TRUE(ui.isActive()) << "a shown popover holds the user's input";
}

TEST_F(CurrentEventTest, AClickInTheSettingsWindowIsASettingsEvent) {
    ui.setSettingsContent([this](QWidget* parent) { return recordingButton(parent, ui, seen); });
    ui.showSettingsWindow();
    QWidget* window = ui.settingsWindowForTesting();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Dorvo — Settings"));
    EXPECT_EQ(window->size(), QSize(650, 650));
    ASSERT_TRUE(waitUntil([&] { return window->windowHandle()->isExposed(); }));
    testing::pause(200);

    clickCentreOf(window->findChild<QPushButton*>(QStringLiteral("probe")));
    ASSERT_TRUE(waitUntil([&] { return seen.timerRan; }));
    ASSERT_TRUE(seen.atClick.has_value());
    EXPECT_EQ(seen.atClick->window, EventWindow::Settings);
    EXPECT_FALSE(seen.inTimer.has_value());

    // Hidden and shown again: the same window, where it was.
    QPoint where = window->pos();
    // The window pointer and position taken earlier are compared after the second showing, so
    // hiding must keep the widget instead of destroying it.
    ui.hideSettingsWindow();
    EXPECT_TRUE(ui.settingsWindowExists());
    EXPECT_FALSE(ui.settingsWindowVisible());
    ui.showSettingsWindow();
    EXPECT_EQ(ui.settingsWindowForTesting(), window);
    EXPECT_TRUE(ui.settingsWindowVisible());
    EXPECT_EQ(window->pos(), where);
}

TEST_F(CurrentEventTest, KeysAndModifiersInThePopoverAreKeyAndFlagsEvents) {
    std::vector<InputEvent> keys;
    ui.setPopoverContent([&](QWidget* parent) {
        auto* button = new QPushButton(QStringLiteral("focus"), parent);
        // The button is the probe's parent and deletes it, so nothing else has to free it.
        button->installEventFilter(new KeyProbe(ui, keys, button));
        // Key events go to the widget with the focus, and the probe listens on this button alone.
        button->setFocus();
        return button;
    });
    ui.setupPopover(400, 660, nullptr, nullptr);
    ui.showPopover();
    ASSERT_TRUE(waitUntil([&] { return ui.popoverForTesting()->windowHandle()->isExposed(); }));
    testing::pause(200);
    ASSERT_TRUE(xdotool({"key", "shift+a"}));
    // shift+a makes four key events: two presses and two releases.
    ASSERT_TRUE(waitUntil([&] { return keys.size() >= 4; }));
    // Shift down, then A down; the two come up in whatever order the keyboard sends.
    std::map<InputEventType, int> count;
    for (const auto& key : keys) {
        EXPECT_EQ(key.window, EventWindow::Popover);
        ++count[key.type];
    }
    EXPECT_EQ(keys[0].type, InputEventType::FlagsChanged);
    EXPECT_EQ(keys[1].type, InputEventType::KeyDown);
    // Shift counts as a change of flags both going down and coming up, while A gives one KeyDown
    // and one KeyUp: 2 + 1 + 1 = 4.
    EXPECT_EQ(count[InputEventType::FlagsChanged], 2);
    EXPECT_EQ(count[InputEventType::KeyDown], 1);
    EXPECT_EQ(count[InputEventType::KeyUp], 1);
}

} // namespace
} // namespace dorvo
