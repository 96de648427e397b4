// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "windows/SettingsTab.h"

#include <QDateTime>
#include <QStringList>

class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QPushButton;

namespace dorvo {

class ChoiceList;
class SettingsStepper;

// The "Shift" page: keep-awake mode, display sleep, giving way to input, the shift's length and finish
// (a time, or when an app quits), smoko and extension buttons while a session exists, and the global shortcut.
class ShiftTab : public SettingsTab {
    Q_OBJECT
public:
    explicit ShiftTab(std::shared_ptr<AppDelegate> model, QWidget* parent = nullptr);

    void refresh() override;

private:
    ChoiceList* mode_;
    QCheckBox* displayAwake_;
    SettingsStepper* idleSeconds_;
    SettingsStepper* shift_;
    QDateTimeEdit* exactEnd_;
    QPushButton* useThisTime_;
    QLabel* completionApp_;
    QPushButton* chooseApp_;
    QPushButton* clearApp_;
    QWidget* sessionButtons_;
    ChoiceList* hotkey_;
    QLabel* shortcutStatus_;
    QWidget* agreeRow_;
    QPushButton* agreeShortcut_;
};

// The four choices of each list on this page, as stored.
QStringList modeChoices();
QStringList shortcutChoices();

// A controller date as the toolkit's local date and time, and back.
QDateTime toQDateTime(Date date);
Date fromQDateTime(const QDateTime& dateTime);

} // namespace dorvo
