// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "windows/SettingsTab.h"

#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace dorvo {

class ChoiceList;

// One app rule in the app rules page: enabled (labelled with the app's name), its identifier and its action.
class AppRuleCard : public QWidget {
    Q_OBJECT
public:
    using Edit = std::function<void(const std::function<void(AppRule&)>&)>;

    AppRuleCard(Edit edit, std::function<void()> remove, QWidget* parent = nullptr);

    void showRule(const AppRule& rule);

private:
    Edit edit_;
    QCheckBox* enabled_;
    QLabel* bundleID_;
    ChoiceList* action_;
};

// The "App rules" page: arming the session, one card per app rule, adding rules, and the display and volume
// triggers.
class AppRulesTab : public SettingsTab {
    Q_OBJECT
public:
    explicit AppRulesTab(std::shared_ptr<AppDelegate> model, QWidget* parent = nullptr);

    void refresh() override;
    const std::vector<AppRuleCard*>& cards() const { return cards_; }

private:

    QPushButton* arm_;
    QLabel* armNote_;
    QWidget* cardList_;
    std::vector<AppRuleCard*> cards_;
    QCheckBox* displayTrigger_;
    QLineEdit* volume_;
};

QStringList ruleActionChoices();

} // namespace dorvo
