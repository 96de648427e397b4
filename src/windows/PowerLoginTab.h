// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "windows/SettingsTab.h"

class QCheckBox;
class QLabel;

namespace dorvo {

class SettingsStepper;

// The "Power & login" page: the power guards, the login item with its one-time tip, the finish notification and
// a live status block.
class PowerLoginTab : public SettingsTab {
    Q_OBJECT
public:
    explicit PowerLoginTab(std::shared_ptr<AppDelegate> model, QWidget* parent = nullptr);

    void refresh() override;
    // The "Launch Dorvo at login" switch.
    QCheckBox* launchAtLoginSwitch() const { return launchAtLogin_; }

private:
    QCheckBox* acOnly_;
    SettingsStepper* batteryCutoff_;
    QCheckBox* respectLowPower_;
    QWidget* tip_;
    QCheckBox* launchAtLogin_;
    QLabel* loginStatus_;
    QCheckBox* notify_;
    QLabel* status_;
    QLabel* diagnostics_;
};

} // namespace dorvo
