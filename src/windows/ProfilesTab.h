// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "windows/SettingsTab.h"

#include <vector>

class QLineEdit;

namespace dorvo {

class ChoiceList;

// The "Profiles & more" page: saving, applying and deleting profiles, exporting the settings, what Dorvo does
// and does not do with your data, and the light or dark look. The name typed for a new profile is the page's
// own and lasts as long as the page ("My shift" at first).
class ProfilesTab : public SettingsTab {
    Q_OBJECT
public:
    explicit ProfilesTab(std::shared_ptr<AppDelegate> model, QWidget* parent = nullptr);

    void refresh() override;
    QString profileName() const;

private:
    void rebuildProfiles();

    QLineEdit* name_;
    QWidget* profileList_;
    // What the list shows now: each profile's id and name.
    std::vector<std::pair<Uuid, std::string>> shown_;
    ChoiceList* appearance_;
};

QStringList appearanceChoices();

} // namespace dorvo
