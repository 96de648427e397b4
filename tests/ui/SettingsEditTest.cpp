// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingsFixture.h"
#include "windows/MovementTab.h"
#include "menubar/PanelOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QLocale>
#include <QRegularExpression>
#include <QSpinBox>
#include <algorithm>
#include <functional>

namespace dorvo::testing {
namespace {

using Act = std::function<void(QWidget*)>;

// Focuses the widget with the reason Qt gives for tabbing, then sends the press and release
// straight to it. The widget must be on the selected tab, which control() sees to when it looks
// the widget up.
void key(QWidget* widget, Qt::Key k) {
    widget->setFocus(Qt::TabFocusReason);
    QTest::keyClick(widget, k);
}

// Types `text` into a cleared field and leaves it with Tab, which commits it.
Act type(QString text) {
    // The text is captured by value because the returned action runs later, after the case table
    // holding it has been built. The cast is unchecked: the edit table looks its controls up as
    // plain widgets, so this action belongs only on rows that name a line edit.
    return [text](QWidget* widget) {
        auto* field = static_cast<QLineEdit*>(widget);
        field->setFocus(Qt::TabFocusReason);
        // With the old text selected, the first typed character replaces it: "120" ends up as 120,
        // not appended to what was there.
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Tab);
    };
}

// Space toggles a focused check box. Up and Down step a spin box by its single step, while in a
// combo box Down goes to the next entry.
const Act space = [](QWidget* w) { key(w, Qt::Key_Space); };
const Act up = [](QWidget* w) { key(w, Qt::Key_Up); };
const Act down = [](QWidget* w) { key(w, Qt::Key_Down); };

// One edit made by keyboard on one control: the preferences must become `before` with exactly `change`
// applied, in one assignment, and be stored; `check` looks at whatever else the edit sets.
struct EditCase {
    // The accessible name, compared for an exact match among the visible widgets of the tab.
    const char* control;
    // The page index that control() selects before it searches.
    int tab;
    Act act;
    // Run on a copy of the preferences to build the expected result, never on the controller.
    std::function<void(Preferences&)> change;
    // Runs before the expected copy is taken, so whatever it sets belongs to the starting point
    // and not to the edit under test.
    std::function<void(AppDelegate&)> setup = {};
    std::function<void(AppDelegate&)> check = {};
};

// A change made to the preferences before the case.
std::function<void(AppDelegate&)> first(std::function<void(Preferences&)> change) {
    // Edits a copy and hands it back whole, so the controller sees one assignment however many
    // fields the change touches.
    return [change](AppDelegate& m) {
        Preferences p = m.preferences();
        change(p);
        m.setPreferences(p);
    };
}

// Adds nothing to the base fixture. GoogleTest builds a new object for each test, so each one
// starts with its own window and controller.
class SettingsEdit : public SettingsFixture {};

// Compares whole Preferences values, so a control that also writes a neighbour's field fails just
// as one that writes nothing does.
TEST_F(SettingsEdit, EachControlWritesItsOwnSettingOnly) {
    // The expected numbers rest on the defaults and the step sizes: "Give way after input" reaches
    // 12 with Up and 8 with Down from the same start, which means a default of 10 and a step of 2.
    // The battery threshold goes from 15 to 20. A changed default or step needs new numbers here.
    const EditCase cases[] = {
        {"Mode", 0, down, [](Preferences& p) { p.mode = Mode::QuietKeepAwake; }},
        {"Keep the display awake too", 0, space, [](Preferences& p) { p.displayAwake = true; },
         first([](Preferences& p) { p.mode = Mode::Both; })},
        {"Give way after input", 0, up, [](Preferences& p) { p.idleSeconds = 12; }},
        {"Give way after input", 0, down, [](Preferences& p) { p.idleSeconds = 8; }},
        {"Shortcut", 0, down, [](Preferences& p) { p.hotkey = Shortcut::ControlOptionW; }},
        {"Pattern", 1, down, [](Preferences& p) { p.pattern = Pattern::Vertical; }},
        {"Display", 1, down, [](Preferences& p) { p.screen = ScreenChoice::display(1); }},
        {"Limit movement to a custom region", 1, space, [](Preferences& p) { p.customRegion = true; }},
        {"X", 1, type("120"), [](Preferences& p) { p.regionX = 120; },
         first([](Preferences& p) { p.customRegion = true; })},
        {"Height", 1, type("250.5"), [](Preferences& p) { p.regionHeight = 250.5; },
         first([](Preferences& p) { p.customRegion = true; })},
        {"Activate while an external display is connected", 3, space, [](Preferences& p) { p.displayTrigger = true; }},
        {"Run only on mains power", 4, space, [](Preferences& p) { p.acOnly = true; }},
        {"Battery stop threshold", 4, up, [](Preferences& p) { p.batteryCutoff = 20; }},
        {"Pause during Low Power Mode", 4, space, [](Preferences& p) { p.respectLowPower = false; }},
        {"Notify when a timed shift finishes", 4, space, [](Preferences& p) { p.notify = true; }},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.control);
        // Back to the defaults for each row. Without this the second "Give way after input" row
        // would start from the 12 left by the first and end at 10 instead of 8.
        setPreferences([](Preferences& p) { p = Preferences(); });
        if (c.setup) {
            c.setup(*controller);
        }
        // Taken after the setup, so the expected value differs from the starting one by the row's
        // change alone.
        Preferences expected = controller->preferences();
        c.change(expected);
        // Drops the notifications caused by the reset and the setup. The count of one below then
        // covers just the tab switch and the key presses, so a tab that assigned preferences on
        // being shown would fail too.
        clearNotifications();
        c.act(control<QWidget>(c.tab, c.control));
        EXPECT_TRUE(controller->preferences() == expected);
        EXPECT_EQ(notified(ObservableProperty::Preferences), 1);
        // Read back from the store rather than from the controller, which catches an edit that
        // changes memory but is not saved.
        EXPECT_TRUE(stored() == expected);
    }
}

// These values live on the controller beside the preferences, so editing them must neither change
// the preferences nor announce a change to them.
TEST_F(SettingsEdit, ControllerPropertiesOutsideThePreferences) {
    struct Case {
        const char* control;
        int tab;
        Act act;
        std::function<bool(AppDelegate&)> holds;
    };
    // Rows are not reset between runs and their order matters: the interval goes from 30 to 35 in
    // one row and back to 30 in the next.
    const Case cases[] = {
        {"Custom shift length", 0, up, [](AppDelegate& m) { return m.shift() == 5; }},
        {"Movement interval", 1, up, [](AppDelegate& m) { return m.interval() == 35; }},
        {"Movement interval", 1, down, [](AppDelegate& m) { return m.interval() == 30; }},
        {"Distance", 1, up, [](AppDelegate& m) { return m.distance() == 2; }},
        {"Dark/Light Mode", 5, down, [](AppDelegate& m) { return m.appearance() == AppAppearance::Light; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        const Preferences before = controller->preferences();
        c.act(control<QWidget>(c.tab, c.control));
        EXPECT_TRUE(c.holds(*controller));
        // The count was last cleared at the end of SetUp, so zero here speaks for this row and for
        // the rows before it.
        EXPECT_EQ(notified(ObservableProperty::Preferences), 0);
        EXPECT_TRUE(controller->preferences() == before);
    }
    // Read after the loop: the shift length of 5 from the first row must have reached the store,
    // and the look chosen in the last row must have reached the simulated user interface.
    EXPECT_EQ(sim.defaults().integer(SettingsStore::kShiftKey), 5);
    EXPECT_EQ(sim.userInterface().appearance(), AppAppearance::Light);
}

// Both ends are tested by starting on the limit and pressing once more towards it; the value has
// to stay put rather than wrap round.
TEST_F(SettingsEdit, SteppersShowTheirValueAndStopAtTheEnds) {
    auto* shift = control<QSpinBox>(0, "Custom shift length");
    EXPECT_EQ(shift->text(), "Until I stop");
    // Zero is the lowest shift length and is shown as words instead of a number. Down leaves it at
    // 0, and the Up that follows goes to 5.
    key(shift, Qt::Key_Down);
    EXPECT_EQ(controller->shift(), 0);
    key(shift, Qt::Key_Up);
    EXPECT_EQ(shift->text(), "5 minutes");
    controller->setShift(1440);
    // The expected text is built with the default locale, so the check holds whether 1440 is
    // written with a separator or without.
    EXPECT_EQ(shift->text(), QLocale().toString(1440) + QStringLiteral(" minutes"));
    key(shift, Qt::Key_Up);
    EXPECT_EQ(controller->shift(), 1440);

    auto* idle = control<QSpinBox>(0, "Give way after input");
    // Sets the lower limit of 2 directly instead of stepping down to it. The text is checked as
    // well, since it must not drift from the unchanged value.
    setPreferences([](Preferences& p) { p.idleSeconds = 2; });
    key(idle, Qt::Key_Down);
    EXPECT_EQ(controller->preferences().idleSeconds, 2);
    EXPECT_EQ(idle->text(), "2 seconds");

    auto* battery = control<QSpinBox>(4, "Battery stop threshold");
    EXPECT_EQ(battery->text(), "15%");
    // 90 is the upper limit of the threshold, so Up has nowhere to go.
    setPreferences([](Preferences& p) { p.batteryCutoff = 90; });
    key(battery, Qt::Key_Up);
    EXPECT_EQ(controller->preferences().batteryCutoff, 90);

    // Steppers cannot be typed into.
    auto* interval = control<QSpinBox>(1, "Movement interval");
    // Both the value and the text are checked, because an editable spin box can show typed digits
    // that it has not yet committed.
    interval->setFocus();
    QTest::keyClicks(interval, "7");
    EXPECT_EQ(controller->interval(), 30);
    EXPECT_EQ(interval->text(), "30 seconds");
}

// A disabled toggle still shows the stored choice, so passing through a mode that does not use it
// must not clear it.
TEST_F(SettingsEdit, DisplayToggleFollowsTheModeAndKeepsItsValue) {
    setPreferences([](Preferences& p) {
        p.mode = Mode::Wiggle;
        p.displayAwake = true;
    });
    auto* display = control<QCheckBox>(0, "Keep the display awake too");
    EXPECT_FALSE(display->isEnabled());
    EXPECT_TRUE(display->isChecked());
    auto* mode = control<QComboBox>(0, "Mode");
    // Two presses because the list runs Wiggle, QuietKeepAwake, Both. A new mode placed between
    // them would make this stop short of Both.
    key(mode, Qt::Key_Down);
    key(mode, Qt::Key_Down);
    EXPECT_EQ(controller->preferences().mode, Mode::Both);
    EXPECT_TRUE(display->isEnabled());
    EXPECT_TRUE(display->isChecked());
}

TEST_F(SettingsEdit, DisplayChoicesFollowTheScreens) {
    // Two screens side by side: the second begins at x 1440, where the first ends.
    sim.screens().setScreens({ScreenInfo{1, "Built-in Display", DisplayRect{0, 0, 1440, 900}, true},
                              ScreenInfo{2, "HDMI-1", DisplayRect{1440, 0, 1920, 1080}, false}});
    controller->setSettingsMessage(""); // any change redraws
    auto* display = control<QComboBox>(1, "Display");
    // One entry for the cursor's screen and one for each of the two displays.
    ASSERT_EQ(display->count(), 3);
    EXPECT_EQ(display->itemText(0), "Cursor's screen");
    EXPECT_EQ(display->itemText(1), "Display 1: Built-in Display");
    EXPECT_EQ(display->itemText(2), "Display 2: HDMI-1");
    // End jumps to the last entry. Since entry 0 is the cursor's screen, the entry at index 2 is
    // also display number 2.
    key(display, Qt::Key_End);
    EXPECT_EQ(controller->preferences().screen, ScreenChoice::display(2));
    EXPECT_EQ(display->currentIndex(), 2);
}

TEST_F(SettingsEdit, RegionFieldsAreOffWithoutARegionAndRejectNonNumbers) {
    auto* width = control<QLineEdit>(1, "Width");
    EXPECT_FALSE(width->isEnabled());
    EXPECT_EQ(width->text(), "600");
    setPreferences([](Preferences& p) { p.customRegion = true; });
    EXPECT_TRUE(width->isEnabled());
    const Preferences before = controller->preferences();
    // Turning the region on counted as a change; clearing it lets the zero below stand for the
    // rejected text alone.
    clearNotifications();
    // Tab tries to commit text that is not a number. The field has to return to 600, and no
    // assignment may happen, not even one with an equal value.
    type("wide")(width);
    EXPECT_EQ(notified(ObservableProperty::Preferences), 0);
    EXPECT_TRUE(controller->preferences() == before);
    EXPECT_EQ(width->text(), "600");
}

// On a desktop that does not tell where the pointer is (Wayland), "Allowed display 2" or a custom region once
// meant no nudge ever, and nothing said why. There the choices that need the place are greyed, with the reason.
TEST_F(SettingsEdit, WithoutThePointersPlaceTheChoicesThatNeedItAreGreyedWithTheReason) {
    // Searches the labels afresh on each call and counts only visible ones. Tab 1 must therefore
    // be selected first, which the control() lookups below do; on a hidden page the answer would
    // be false whatever the labels say.
    auto reasonShown = [this] {
        auto labels = settings->page(1)->widget()->findChildren<QLabel*>();
        return std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
            return l->isVisible() && l->text() == QString::fromUtf8(kPointerPlaceUnknown);
        });
    };
    auto* display = control<QComboBox>(1, "Display");
    auto* region = control<QCheckBox>(1, "Limit movement to a custom region");
    auto* width = control<QLineEdit>(1, "Width");
    EXPECT_FALSE(reasonShown());

    // The region is switched on along with this, so a greyed width field can only come from the
    // unknown pointer place and not from the region being off.
    sim.pointerEvents().setTellsLocation(false);
    setPreferences([](Preferences& p) {
        p.customRegion = true;
        p.screen = ScreenChoice::display(2);
    });
    EXPECT_FALSE(display->isEnabled());
    EXPECT_FALSE(region->isEnabled());
    EXPECT_FALSE(width->isEnabled());
    EXPECT_TRUE(reasonShown());
    // The choices themselves stay as they were, for a session that tells the place.
    EXPECT_EQ(controller->preferences().screen, ScreenChoice::display(2));
    EXPECT_TRUE(region->isChecked());

    sim.pointerEvents().setTellsLocation(true);
    // The new width is not checked. It is a change that makes the window redraw after the
    // pointer's place has become known again.
    setPreferences([](Preferences& p) { p.regionWidth = 500; });
    EXPECT_TRUE(display->isEnabled());
    EXPECT_TRUE(region->isEnabled());
    EXPECT_TRUE(width->isEnabled());
    EXPECT_FALSE(reasonShown());
}

TEST_F(SettingsEdit, InvalidValueStaysInMemoryUnstoredAndTheStatusSaysSo) {
    arm();
    setPreferences([](Preferences& p) { p.customRegion = true; });
    // Taken with the region already on, so the bad width is the only difference the store could
    // have picked up.
    const Preferences storedBefore = stored();
    auto* width = control<QLineEdit>(1, "Width");
    // Unlike "wide", "0" is a number, so the field passes it on. It reaches the preferences in
    // memory, while the store keeps the last valid set.
    type("0")(width);
    EXPECT_EQ(controller->preferences().regionWidth, 0);
    EXPECT_TRUE(stored() == storedBefore);
    const std::string status = "Check settings — a value is outside the allowed range.";
    EXPECT_EQ(controller->statusText(), status);
    // The status label counts only if visible, so its tab has to be the selected one.
    settings->selectTab(4);
    auto labels = settings->page(4)->widget()->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](QLabel* l) {
        return l->isVisible() && l->text().toStdString() == "Status: " + status;
    }));

    // A volume name longer than 128 bytes: kept while typed, never stored (the last valid value stays).
    type("600")(width);
    auto* volume = control<QLineEdit>(3, "While volume is mounted");
    volume->setFocus();
    QTest::keyClicks(volume, QString(129, QLatin1Char('v')));
    EXPECT_EQ(controller->preferences().volumeTrigger.size(), 129u);
    // Each keystroke is saved separately. After 128 letters the name is still valid and stored;
    // the 129th makes it too long, so the store stays at 128 while memory and the field hold 129.
    EXPECT_EQ(stored().volumeTrigger, std::string(128, 'v'));
    EXPECT_EQ(volume->text().size(), 129);
}

TEST_F(SettingsEdit, VolumeFieldWritesAsYouTypeAndBlankTurnsItOff) {
    auto* volume = control<QLineEdit>(3, "While volume is mounted");
    EXPECT_EQ(volume->placeholderText(), "Volume name, or leave blank");
    volume->setFocus();
    QTest::keyClicks(volume, "Backup");
    EXPECT_EQ(controller->preferences().volumeTrigger, "Backup");
    EXPECT_EQ(stored().volumeTrigger, "Backup");
    // Six letters give six assignments: this field writes on each keystroke and needs no Tab,
    // unlike the region fields.
    EXPECT_EQ(notified(ObservableProperty::Preferences), 6);
    volume->selectAll();
    QTest::keyClick(volume, Qt::Key_Backspace);
    EXPECT_EQ(stored().volumeTrigger, "");
}

// A save the store cannot make shows in the footer, where the user looks after an edit, not only on standard
// error; once the store has saved, the footer says so.
TEST_F(SettingsEdit, FooterTellsWhenTheSettingsCannotBeSaved) {
    const std::string problem = "Couldn't save the settings to /home/u/.config/dorvo/defaults.json (Permission "
                                "denied). Dorvo keeps the changes and tries again.";
    // The state is changed behind the controller's back, and the events are then processed so that
    // the window can update before the footer is read.
    sim.defaults().setStateForTesting(true, problem);
    QApplication::processEvents();
    EXPECT_EQ(footer(), problem);
    sim.defaults().setStateForTesting(true, "");
    QApplication::processEvents();
    EXPECT_EQ(footer(), "Settings saved.");
}

// A count reads in the singular for exactly one ("1 point", "1 minute", never "1 points"), with the number as
// the user's locale writes it; the "Finish at" field shows its date and time in the style of every other date
// Dorvo shows (the next roster start), without seconds.
TEST_F(SettingsEdit, CountsAndDatesFollowTheLocale) {
    // The default locale is shared by the whole process, so it is kept here and put back below. US
    // English fixes the comma in "1,440".
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        int tab;
        const char* control;
        std::function<void(std::int64_t)> set;
        std::int64_t value;
        const char* shown;
    };
    const Case cases[] = {
        {1, "Distance", [this](std::int64_t v) { controller->setDistance(v); }, 1, "1 point"},
        {1, "Distance", [this](std::int64_t v) { controller->setDistance(v); }, 20, "20 points"},
        {0, "Custom shift length", [this](std::int64_t v) { controller->setShift(v); }, 1, "1 minute"},
        {0, "Custom shift length", [this](std::int64_t v) { controller->setShift(v); }, 1440, "1,440 minutes"},
        {1, "Movement interval", [this](std::int64_t v) { controller->setInterval(v); }, 3600, "3,600 seconds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // For 1 the detour is 2 instead of 0; for 1440 it is 1439, so it never steps above the
        // value under test.
        c.set(c.value == 1 ? 2 : c.value - 1); // first another value, so that the text is made anew
        c.set(c.value);
        EXPECT_EQ(control<QSpinBox>(c.tab, c.control)->text(), c.shown);
    }
    std::vector<QString> lengths;
    // These titles are worded apart from the spin boxes, so the singular is checked here too,
    // while the US locale is still in force.
    for (const auto& option : shiftLengthOptions(1)) {
        lengths.push_back(option.title);
    }
    EXPECT_EQ(lengths.front(), "1 minute");
    QLocale::setDefault(before);

    auto* end = control<QDateTimeEdit>(0, "End time");
    EXPECT_EQ(end->displayFormat().toStdString(), sim.localeFormat().dateTimeFieldFormat());
    // The pattern is anchored at both ends and allows only hours and minutes before AM or PM, so a
    // time such as 9:05:00 AM would fail.
    static const QRegularExpression style(QStringLiteral("^[A-Z][a-z]{2} \\d{1,2}, \\d{4} at \\d{1,2}:\\d{2} [AP]M$"));
    EXPECT_TRUE(style.match(end->text()).hasMatch()) << end->text().toStdString();
}

} // namespace
} // namespace dorvo::testing

namespace dorvo::testing {
namespace {

// Opened while the store cannot read the user's settings file.
class UnreadSettingsWindowTest : public SettingsFixture {
protected:
    // The hook and the failed state have to be in place before the base SetUp, which launches the
    // controller and builds the window; otherwise the window would open on a readable store.
    void SetUp() override {
        // Counts each retry, and lifts the failure only once the test has set `readable`.
        sim.defaults().onTryAgainForTesting([this] {
            ++tries;
            if (readable) {
                sim.defaults().setStateForTesting(true, "");
            }
        });
        sim.defaults().setStateForTesting(false, sentence);
        SettingsFixture::SetUp();
    }

    const std::string sentence = "Couldn't read the settings from /home/u/.config/dorvo/defaults.json (Stale file "
                                 "handle); Dorvo runs on the defaults and keeps changes in memory, unsaved, until "
                                 "it can read them.";
    int tries = 0;
    bool readable = false;
};

// The window says in its footer why the settings could not be read, with "Try again" beside it; when another
// message takes the footer, the sentence keeps a line of its own above it, "Try again" with it.
TEST_F(UnreadSettingsWindowTest, FooterSaysWhyTheSettingsCouldNotBeReadWithTryAgain) {
    // Asks for visibility relative to the settings window, so the answer does not depend on
    // whether the window itself is on screen.
    auto shown = [this](QWidget* widget) { return widget->isVisibleTo(settings.get()); };
    EXPECT_EQ(footer(), sentence);
    EXPECT_FALSE(shown(settings->noticeLabel())) << "said once";
    ASSERT_TRUE(shown(settings->retryButton()));
    // `readable` is still false, so this try is counted but the failure stays.
    clickInSettings(settings->retryButton());
    EXPECT_EQ(tries, 1);

    controller->setSettingsMessage("Settings exported.");
    QApplication::processEvents();
    EXPECT_EQ(footer(), "Settings exported.");
    ASSERT_TRUE(shown(settings->noticeLabel()));
    EXPECT_EQ(settings->noticeLabel()->text().toStdString(), sentence);
    ASSERT_TRUE(shown(settings->retryButton()));

    // From here the hook clears the failure, so the second try succeeds, and both the sentence and
    // the button have to go.
    readable = true;
    clickInSettings(settings->retryButton());
    QApplication::processEvents();
    EXPECT_EQ(tries, 2);
    EXPECT_EQ(footer(), "Settings exported.") << "nothing was changed meanwhile: the last message stays";
    EXPECT_FALSE(shown(settings->noticeLabel()));
    EXPECT_FALSE(shown(settings->retryButton()));
}

} // namespace
} // namespace dorvo::testing
