// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "windows/SettingsTab.h"

#include <array>
#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;

namespace dorvo {

class AccentButton;
class MinutePicker;

// One weekly roster in the roster page: enabled, its days, start and end, and its lunch break. Edits go out
// through `edit` (a change applied to the roster at this card's position) and `remove`.
class RosterCard : public QWidget {
    Q_OBJECT
public:
    using Edit = std::function<void(const std::function<void(Roster&)>&)>;

    RosterCard(Edit edit, std::function<void()> remove, QWidget* parent = nullptr);

    void showRoster(const Roster& roster);
    AccentButton* dayButton(int weekday) const { return days_.at(weekday - 1); } // 1 Sunday ... 7 Saturday

private:
    Edit edit_;
    QCheckBox* enabled_;
    QPushButton* remove_;
    std::array<AccentButton*, 7> days_{};
    MinutePicker* start_;
    MinutePicker* end_;
    QCheckBox* lunch_;
    QWidget* lunchTimes_;
    MinutePicker* lunchStart_;
    MinutePicker* lunchEnd_;
};

// The "Roster" page: one card per weekly roster, a button that adds one (up to the limit) and when the next
// roster starts.
class RosterTab : public SettingsTab {
    Q_OBJECT
public:
    explicit RosterTab(std::shared_ptr<AppDelegate> model, QWidget* parent = nullptr);

    void refresh() override;
    const std::vector<RosterCard*>& cards() const { return cards_; }

private:

    QWidget* cardList_;
    std::vector<RosterCard*> cards_;
    QPushButton* add_;
    QLabel* next_;
};

} // namespace dorvo
