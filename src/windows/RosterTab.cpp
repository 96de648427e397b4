// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/RosterTab.h"

#include "settings/SettingsSafety.h"
#include "windows/DorvoTypography.h"
#include "windows/SettingsControls.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

namespace dorvo {

namespace {

// Shows the weekly rosters as a column of editable cards. A card keeps no copy of its roster: each
// user action becomes a small change function handed to `edit_`, and showRoster() later displays
// the outcome. RosterTab owns the round trip, with refresh() matching the number of cards to the
// rosters and then filling card i from roster i. Days are numbered 1 for Sunday to 7 for Saturday
// throughout, so arrays are indexed by the day less one.
constexpr std::array<const char*, 7> kDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

AccentButton::Look dayLook() {
    QFont font = DorvoTypography::body(12);
    font.setWeight(QFont::Medium);
    return {.font = font, .verticalPadding = 5, .cornerRadius = 5, .offOpacity = 0.06};
}

void setChecked(QCheckBox* box, bool on) {
    QSignalBlocker quiet(box);
    box->setChecked(on);
}

bool contains(const std::vector<std::int64_t>& days, std::int64_t day) {
    return std::find(days.begin(), days.end(), day) != days.end();
}

} // namespace

// Creates the controls without roster values; showRoster() has to be called before the card means
// anything.
RosterCard::RosterCard(Edit edit, std::function<void()> remove, QWidget* parent)
    : QWidget(parent), edit_(std::move(edit)) {
    auto* card = new SettingsCard(0.04, {}, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(10);

    enabled_ = new QCheckBox("Enabled", card);
    enabled_->setAccessibleName("Enabled");
    // The change captures `on` by reference, so `edit_` must apply it before returning. A change
    // kept for later would refer to a variable that no longer exists. This holds for all the edits
    // below.
    connect(enabled_, &QCheckBox::toggled, this, [this](bool on) { edit_([&](Roster& r) { r.enabled = on; }); });
    remove_ = new QPushButton("Remove", card);
    remove_->setAccessibleName("Remove");
    // Inside a dialog, Qt makes push buttons auto-default, and Enter could then press Remove.
    remove_->setAutoDefault(false);
    connect(remove_, &QPushButton::clicked, this, std::move(remove));
    layout->addLayout(line({enabled_, nullptr, remove_}));

    auto* dayLine = new QHBoxLayout;
    dayLine->setSpacing(4);
    for (int weekday = 1; weekday <= 7; ++weekday) {
        auto* day = new AccentButton(kDayNames[weekday - 1], dayLook(), card);
        // The press decides from the roster, not from the button, so the button never runs ahead of it.
        connect(day, &AccentButton::clicked, this, [this, weekday] {
            edit_([&](Roster& r) {
                // Days are kept in the order they were pressed, not sorted: pressing Sunday with
                // {2, 3} stored gives {2, 3, 1}. Removing a day erases every occurrence, so a list
                // with duplicates is cleared of that day in one press.
                if (contains(r.days, weekday)) {
                    std::erase(r.days, weekday);
                } else {
                    r.days.push_back(weekday);
                }
            });
        });
        days_[weekday - 1] = day;
        dayLine->addWidget(day, 1);
    }
    layout->addLayout(dayLine);

    start_ = new MinutePicker("Start", card);
    connect(start_, &MinutePicker::changed, this, [this](qint64 v) { edit_([&](Roster& r) { r.start = v; }); });
    end_ = new MinutePicker("End", card);
    connect(end_, &MinutePicker::changed, this, [this](qint64 v) { edit_([&](Roster& r) { r.end = v; }); });
    layout->addLayout(line({start_, end_, nullptr}, 24));

    lunch_ = new QCheckBox("Lunch break", card);
    lunch_->setAccessibleName("Lunch break");
    connect(lunch_, &QCheckBox::toggled, this, [this](bool on) { edit_([&](Roster& r) { r.lunch = on; }); });
    layout->addWidget(lunch_);

    // The two lunch pickers share this container so that showRoster() can show or hide them
    // together.
    lunchTimes_ = new QWidget(card);
    lunchStart_ = new MinutePicker("From", lunchTimes_);
    connect(lunchStart_, &MinutePicker::changed, this,
            [this](qint64 v) { edit_([&](Roster& r) { r.lunchStart = v; }); });
    lunchEnd_ = new MinutePicker("To", lunchTimes_);
    connect(lunchEnd_, &MinutePicker::changed, this, [this](qint64 v) { edit_([&](Roster& r) { r.lunchEnd = v; }); });
    auto* lunchLine = line({lunchStart_, lunchEnd_, nullptr}, 24);
    lunchTimes_->setLayout(lunchLine);
    layout->addWidget(lunchTimes_);
}

// Copies a roster into the controls without sending edits back. The blocked check boxes matter
// most, since their toggled signal fires for changes made by code as well as by the user.
void RosterCard::showRoster(const Roster& roster) {
    setChecked(enabled_, roster.enabled);
    for (int weekday = 1; weekday <= 7; ++weekday) {
        AccentButton* day = days_[weekday - 1];
        const bool on = contains(roster.days, weekday);
        QSignalBlocker quiet(day);
        // The button is checkable and flips itself when clicked, so this line is what brings it
        // back to the roster's actual state.
        day->setChecked(on);
        day->setAccessibleDescription(on ? QStringLiteral("Selected") : QStringLiteral("Off"));
    }
    start_->showValue(roster.start);
    end_->showValue(roster.end);
    setChecked(lunch_, roster.lunch);
    // Switching lunch off changes just the flag. The stored times stay in the roster and reappear
    // when it is switched on again.
    lunchTimes_->setVisible(roster.lunch);
    lunchStart_->showValue(roster.lunchStart);
    lunchEnd_->showValue(roster.lunchEnd);
}

RosterTab::RosterTab(std::shared_ptr<AppDelegate> controller, QWidget* parent)
    : SettingsTab(std::move(controller), parent) {
    add(heading("Weekly roster"));
    add(note("Local time. Overnight shifts belong to their starting day. Pausing Dorvo cancels automatic activation "
             "until the current matching shift or app condition ends."));
    cardList_ = new QWidget(this);
    auto* cards = new QVBoxLayout(cardList_);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(14);
    add(cardList_);

    add_ = new QPushButton("Add weekly shift", this);
    add_->setAccessibleName("Add weekly shift");
    add_->setAutoDefault(false);
    connect(add_, &QPushButton::clicked, this, [this] {
        // The limit is tested again here because the button's enabled state is only as recent as
        // the last refresh().
        if (model().preferences().rosters.size() < SettingsSafety::kMaximumRosters) {
            editPreferences([](Preferences& p) { p.rosters.push_back(Roster()); });
        }
    });
    add(line({add_, nullptr}));
    next_ = note({});
    add(next_);
    refresh();
}

void RosterTab::refresh() {
    const auto& rosters = model().preferences().rosters;
    // Must come before the loop, which uses each card's position to index `rosters`; more cards
    // than rosters would read past the end.
    matchCards<RosterCard, Roster>(cards_, cardList_, rosters.size(), &Preferences::rosters);
    for (std::size_t i = 0; i < cards_.size(); ++i) {
        cards_[i]->showRoster(rosters[i]);
    }
    // An empty container is hidden so that it leaves no gap between the note and the button.
    cardList_->setVisible(!rosters.empty());
    // With one roster fewer than the limit the button still works; at the limit it is disabled.
    add_->setEnabled(rosters.size() < SettingsSafety::kMaximumRosters);
    setTextIfChanged(next_, toQString(model().nextRosterDescription()));
}

} // namespace dorvo
