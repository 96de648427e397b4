// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "windows/SettingsTab.h"

#include <QStringList>
#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace dorvo {

class ChoiceList;
class SettingsStepper;

// The "Movement" page: how often and how far the pointer moves, its pattern, the display it may move on and
// an optional region of the desktop it is kept to.
class MovementTab : public SettingsTab {
    Q_OBJECT
public:
    explicit MovementTab(std::shared_ptr<AppDelegate> model, QWidget* parent = nullptr);

    void refresh() override;

private:
    void refreshDisplays();
    void commitRegion(int field);

    SettingsStepper* interval_;
    SettingsStepper* distance_;
    ChoiceList* pattern_;
    QComboBox* display_;
    QCheckBox* customRegion_;
    QWidget* regionFields_;
    std::array<QLineEdit*, 4> region_{};
    QLabel* regionNote_;
    QLabel* placeUnknownNote_;
};

QStringList patternChoices();
// Why the display and region choices are greyed where the desktop does not tell where the pointer is.
extern const char* const kPointerPlaceUnknown;

} // namespace dorvo
