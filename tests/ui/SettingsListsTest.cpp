// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingsFixture.h"
#include "windows/AppRulesTab.h"
#include "windows/RosterTab.h"
#include "windows/SettingsControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>

namespace dorvo::testing {
namespace {

// Works the settings tabs that hold lists and one-off actions with the mouse, then checks the
// controller, the footer and in places the store. Controls are found by accessible name; those
// that repeat on each card are searched for inside one card. Where an action demands genuine
// input, clickInSettings first records a click in the simulated user interface, and clearing the
// current event shows the refusal. Open and save panels are answered from a queue, so the answer
// must be queued before the button is pressed.
class SettingsLists : public SettingsFixture {
protected:
    // The cast is unchecked and relies on the page order: rosters at index 2, app rules at index
    // 3.
    RosterTab* rosterTab() { return static_cast<RosterTab*>(settings->page(2)->widget()); }
    AppRulesTab* rulesTab() { return static_cast<AppRulesTab*>(settings->page(3)->widget()); }
    // The visible child of `parent` of kind T named `name`.
    template <class T> T* inside(QWidget* parent, const QString& name) {
        // Takes the first visible match and, unlike control(), does not complain about a second. A
        // miss is recorded as a failure and gives null.
        for (T* candidate : parent->findChildren<T*>()) {
            if (candidate->isVisible() && candidate->accessibleName() == name) {
                return candidate;
            }
        }
        ADD_FAILURE() << "no " << name.toStdString();
        return nullptr;
    }
    // Qt sends activated() only when the user picks an entry, not when code sets the index, so it
    // is emitted by hand after the index is in place.
    void choose(QComboBox* list, int index) {
        list->setCurrentIndex(index);
        emit list->activated(index);
    }
};

// Two rosters are added so that the second can show that edits on the first card stay there. The
// card and its lists are held by pointer throughout, so an edit must update the card in place, not
// replace it.
TEST_F(SettingsLists, RosterCardsEditTheirOwnRoster) {
    QTest::mouseClick(control<QPushButton>(2, "Add weekly shift"), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>(2, "Add weekly shift"), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(rosterTab()->cards().size(), 2u);
    RosterCard* card = rosterTab()->cards()[0];

    // A new roster: enabled, Mon to Fri, 09:00 to 17:00, lunch 12:00 to 13:00.
    EXPECT_TRUE(inside<QCheckBox>(card, "Enabled")->isChecked());
    // Days count from 1 for Sunday to 7 for Saturday, which makes 2 to 6 Monday to Friday.
    for (int day = 1; day <= 7; ++day) {
        const bool workday = day >= 2 && day <= 6;
        EXPECT_EQ(card->dayButton(day)->isChecked(), workday) << day;
        EXPECT_EQ(card->dayButton(day)->accessibleDescription(), workday ? "Selected" : "Off");
    }
    auto hours = card->findChildren<QComboBox*>();
    ASSERT_EQ(hours.size(), 8); // start, end, from, to: hour and minute each
    EXPECT_EQ(hours[0]->currentText(), "09");
    EXPECT_EQ(hours[2]->currentText(), "17");
    EXPECT_EQ(hours[4]->currentText(), "12");
    EXPECT_EQ(hours[6]->currentText(), "13");

    // Days: pressing Sun appends it; pressing Mon removes it.
    card->dayButton(1)->setFocus();
    QTest::keyClick(card->dayButton(1), Qt::Key_Space);
    // The days keep the order in which they were pressed: Sunday goes to the end as 1 and is not
    // sorted to the front.
    EXPECT_EQ(controller->preferences().rosters[0].days, (std::vector<std::int64_t>{2, 3, 4, 5, 6, 1}));
    QTest::mouseClick(card->dayButton(2), Qt::LeftButton);
    EXPECT_EQ(controller->preferences().rosters[0].days, (std::vector<std::int64_t>{3, 4, 5, 6, 1}));
    EXPECT_EQ(card->dayButton(2)->accessibleDescription(), "Off");

    // Times: minute 30, then hour 22, then minute 5.
    choose(hours[1], 30);
    choose(hours[0], 22);
    // Times are minutes since midnight: 22 × 60 + 30 = 1350. Changing the minute to 5 must keep
    // the hour, giving 1325, and the other roster stays at 9 × 60 = 540.
    EXPECT_EQ(controller->preferences().rosters[0].start, 1350);
    choose(hours[1], 5);
    EXPECT_EQ(controller->preferences().rosters[0].start, 1325);
    EXPECT_EQ(controller->preferences().rosters[1].start, 540);

    // Lunch off hides its times and keeps them.
    auto* lunch = inside<QCheckBox>(card, "Lunch break");
    clickBox(lunch);
    EXPECT_FALSE(controller->preferences().rosters[0].lunch);
    EXPECT_FALSE(hours[4]->isVisible());
    // 720 is 12:00, so the lunch start survives while lunch is off.
    EXPECT_EQ(controller->preferences().rosters[0].lunchStart, 720);
    EXPECT_TRUE(stored() == controller->preferences());
}

TEST_F(SettingsLists, RemovingARosterRemovesOnlyThatOneAndTheLimitHolds) {
    // 32 rosters with identical times, each with its own id.
    setPreferences([](Preferences& p) {
        // 32 is the limit, so the add button is off until one roster goes.
        for (int i = 0; i < 32; ++i) {
            p.rosters.push_back(Roster());
        }
    });
    auto* add = control<QPushButton>(2, "Add weekly shift");
    EXPECT_FALSE(add->isEnabled());
    // Copied before the click, since the roster it comes from is about to be removed.
    const Uuid second = controller->preferences().rosters[1].id;
    auto removes = rosterTab()->cards()[1]->findChildren<QPushButton*>();
    // The remove button is the card's only QPushButton; the day buttons are of another kind and do
    // not turn up in this search.
    ASSERT_EQ(removes.size(), 1);
    QTest::mouseClick(removes[0], Qt::LeftButton);
    QApplication::processEvents();
    const auto& rosters = controller->preferences().rosters;
    ASSERT_EQ(rosters.size(), 31u);
    // The rosters look alike, so the count alone could not tell which one went; the id can.
    EXPECT_TRUE(std::none_of(rosters.begin(), rosters.end(), [&](const Roster& r) { return r.id == second; }));
    EXPECT_TRUE(add->isEnabled());
    EXPECT_EQ(rosterTab()->cards().size(), 31u);
}

TEST_F(SettingsLists, AppRulesArmChooseEditAndRemove) {
    // Disarmed: the arm button and its note; a click that is not genuine input is refused in the footer.
    auto* arm = control<QPushButton>(3, "Allow automatic shifts for this session");
    // With no current event in the simulated user interface, Qt's own mouse click does not count
    // as genuine input.
    sim.userInterface().setCurrentEvent(std::nullopt);
    QTest::mouseClick(arm, Qt::LeftButton);
    EXPECT_EQ(footer(), "Use Dorvo's panel after unlocking to allow this session.");
    clickInSettings(arm);
    EXPECT_FALSE(controller->locked());
    EXPECT_FALSE(arm->isVisible());
    auto labels = settings->page(3)->widget()->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
        return l->isVisible() && l->text() == "Automatic shifts are allowed until lock, sleep or quit.";
    }));

    // Choosing an app adds its rule.
    sim.workspace().installApp("/usr/share/applications/org.gnome.Terminal.desktop",
                               AppBundle{"org.gnome.Terminal", "Terminal"});
    // The path must be one installed in the simulated workspace, as just above, for the choice to
    // give the name "Terminal".
    sim.userInterface().queueOpenPanelAnswer("/usr/share/applications/org.gnome.Terminal.desktop");
    QTest::mouseClick(control<QPushButton>(3, "Choose an app…"), Qt::LeftButton);
    ASSERT_EQ(rulesTab()->cards().size(), 1u);
    auto* card = rulesTab()->cards()[0];
    EXPECT_TRUE(inside<QCheckBox>(card, "Terminal")->isChecked());
    auto* action = inside<QComboBox>(card, "Action");
    // Entry 1 of the action list is PauseWhenFrontmost.
    choose(action, 1);
    EXPECT_EQ(controller->preferences().rules[0].action, RuleAction::PauseWhenFrontmost);
    clickBox(inside<QCheckBox>(card, "Terminal"));
    EXPECT_FALSE(controller->preferences().rules[0].enabled);

    // ChatGPT, twice: the second is refused in the footer.
    QTest::mouseClick(control<QPushButton>(3, "Add ChatGPT"), Qt::LeftButton);
    EXPECT_EQ(rulesTab()->cards().size(), 2u);
    EXPECT_EQ(footer(), sim.texts().chatGPTRuleAdded);
    QTest::mouseClick(control<QPushButton>(3, "Add ChatGPT"), Qt::LeftButton);
    EXPECT_EQ(footer(), "ChatGPT already has a rule.");

    QTest::mouseClick(inside<QPushButton>(card, "Remove"), Qt::LeftButton);
    QApplication::processEvents();
    // Three adds were tried and one rule removed. A single rule left confirms that the repeated
    // one was refused and that Remove took Terminal, not its neighbour.
    ASSERT_EQ(controller->preferences().rules.size(), 1u);
    EXPECT_EQ(controller->preferences().rules[0].name, "ChatGPT");
    EXPECT_TRUE(stored() == controller->preferences());
}

TEST_F(SettingsLists, LoginTipLoginToggleAndStatus) {
    // Registration will be answered with a wait for approval. The box must then fall back to
    // unchecked, although the one register call was made, and a label gives the reason.
    sim.loginItems().setRegisterOutcome(SimLoginItems::RegisterOutcome::AwaitApproval);
    auto* dismiss = control<QPushButton>(4, "Don't show again");
    auto* launch = control<QCheckBox>(4, "Launch Dorvo at login");
    clickBox(launch);
    EXPECT_FALSE(launch->isChecked());
    EXPECT_EQ(sim.loginItems().registerCalls(), 1);
    auto labels = settings->page(4)->widget()->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](QLabel* l) {
        return l->isVisible() && l->text().toStdString() == sim.texts().loginAwaitingApproval;
    }));

    QTest::mouseClick(dismiss, Qt::LeftButton);
    EXPECT_TRUE(controller->startupTipDismissed());
    EXPECT_FALSE(dismiss->isVisible());
    EXPECT_TRUE(sim.defaults().boolean(SettingsStore::kStartupTipDismissedKey));

    // "Open login settings" needs a genuine click in this window.
    auto* open = control<QPushButton>(4, "Open login settings");
    // Without a genuine click the button does nothing, so the count stays at 0 until
    // clickInSettings is used.
    sim.userInterface().setCurrentEvent(std::nullopt);
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_EQ(sim.loginItems().settingsOpened(), 0);
    clickInSettings(open);
    EXPECT_EQ(sim.loginItems().settingsOpened(), 1);
}

TEST_F(SettingsLists, ProfilesSaveApplyDeleteAndExport) {
    auto* name = control<QLineEdit>(5, "Profile name");
    EXPECT_EQ(name->text(), "My shift");
    auto* save = control<QPushButton>(5, "Save current");
    QTest::mouseClick(save, Qt::LeftButton);
    // Saving again under the same name replaces the profile, so there is still one.
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_EQ(controller->profiles().size(), 1u);
    EXPECT_EQ(footer(), "Saved My shift.");
    EXPECT_EQ(name->text(), "My shift");

    // A blank name: the controller's message, nothing saved.
    name->clear();
    // Three spaces count as blank, so the name must be judged by more than its length.
    QTest::keyClicks(name, "   ");
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(footer(), "Give the profile a name.");
    EXPECT_EQ(controller->profiles().size(), 1u);

    // Apply brings back the saved settings.
    controller->setInterval(90);
    // The profile was saved with an interval of 30, so applying it undoes the 90 set just before.
    QTest::mouseClick(control<QPushButton>(5, "Apply"), Qt::LeftButton);
    EXPECT_EQ(controller->interval(), 30);
    EXPECT_EQ(footer(), "Applied My shift.");

    // Export through the save panel.
    const auto path = std::filesystem::temp_directory_path() / "dorvo-settings-export-test.json";
    // A file left by an earlier run would satisfy the existence check below, so it is removed
    // first.
    std::filesystem::remove(path);
    sim.userInterface().queueSavePanelAnswer(path.string());
    QTest::mouseClick(control<QPushButton>(5, "Export private settings…"), Qt::LeftButton);
    EXPECT_EQ(footer(), "Settings exported.");
    EXPECT_TRUE(std::filesystem::exists(path));
    std::filesystem::remove(path);

    // Delete: gone, and the footer keeps its text.
    QTest::mouseClick(control<QPushButton>(5, "Delete"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(controller->profiles().empty());
    // Deleting reports nothing of its own, so the export message is still there.
    EXPECT_EQ(footer(), "Settings exported.");
}

TEST_F(SettingsLists, ShiftTabActionsReportThroughTheFooter) {
    auto* use = control<QPushButton>(0, "Use this time");
    // One minute in the past: the click is genuine, so the refusal can only be about the time.
    controller->setExactEnd(addSeconds(now(), -60));
    clickInSettings(use);
    EXPECT_EQ(footer(), "Choose a finish time in the future.");
    EXPECT_FALSE(controller->hasSession());

    // The smoko line works only while a session exists.
    auto* smoko = control<QPushButton>(0, "Smoko 5 min");
    EXPECT_FALSE(smoko->isEnabled());
    const Date end = addSeconds(now(), 3600);
    controller->setExactEnd(end);
    clickInSettings(use);
    EXPECT_TRUE(controller->hasSession());
    // The deadline is the chosen moment itself, not a length counted from the click.
    EXPECT_EQ(controller->deadline(), end);
    EXPECT_TRUE(smoko->isEnabled());
    QTest::mouseClick(smoko, Qt::LeftButton);
    EXPECT_TRUE(controller->snoozeUntil().has_value());

    // The completion app: chosen, shown, cleared.
    sim.workspace().installApp("/usr/share/applications/org.gnome.Terminal.desktop",
                               AppBundle{"org.gnome.Terminal", "Terminal"});
    sim.userInterface().queueOpenPanelAnswer("/usr/share/applications/org.gnome.Terminal.desktop");
    QTest::mouseClick(control<QPushButton>(0, "Choose…"), Qt::LeftButton);
    // The app's identifier is kept, not its path or its shown name.
    EXPECT_EQ(controller->preferences().endWithApp, "org.gnome.Terminal");
    auto* clear = control<QPushButton>(0, "Clear");
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(controller->preferences().endWithApp, "");
    // The button shows only while an app is chosen.
    EXPECT_FALSE(clear->isVisible());
}

} // namespace
} // namespace dorvo::testing
