// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/ProfilesTab.h"

#include "windows/SettingsControls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace dorvo {

// Builds the page for saved profiles, the settings export and the light or dark look, and keeps it
// in step with the model. Button handlers send requests straight to the model and do not touch the
// page's widgets. refresh() brings the result back: it compares the model's profiles with shown_,
// the snapshot behind the visible lines, and calls rebuildProfiles() when they differ. Lines carry
// a profile's id rather than the profile itself.
QStringList appearanceChoices() {
    return choiceValues<AppAppearance>();
}

ProfilesTab::ProfilesTab(std::shared_ptr<AppDelegate> controller, QWidget* parent)
    : SettingsTab(std::move(controller), parent) {
    add(heading("Saved profiles"));
    name_ = new QLineEdit("My shift", this);
    name_->setPlaceholderText("Profile name");
    name_->setAccessibleName("Profile name");
    auto* save = button("Save current", this);
    // The typed name stays in the field after saving.
    connect(save, &QPushButton::clicked, this, [this] { model().saveProfile(toStdString(name_->text())); });
    auto* nameLine = line({name_, save});
    // Index 0 is the name field, which takes the spare width while the button keeps its own.
    nameLine->setStretch(0, 1);
    add(nameLine);

    profileList_ = new QWidget(this);
    auto* list = new QVBoxLayout(profileList_);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(6);
    add(profileList_);

    auto* exportButton = button("Export private settings…", this);
    connect(exportButton, &QPushButton::clicked, this, [this] { model().exportSettings(); });
    add(line({exportButton, nullptr}));
    add(divider());
    add(heading("Local controls only"));
    add(note("This version has no external control links or settings-file imports. Edit profiles and schedules here. "
             "Exported settings are for your records."));
    add(divider());
    add(heading("Privacy"));
    // One arg() call fills both %1 markers, because it replaces every occurrence of the
    // lowest-numbered marker.
    add(note(QStringLiteral("No accounts, analytics, uploads, keystroke content, screenshots, microphone or camera. "
                            "App rules read app identifiers only when armed. Quiet mode needs no %1. Wiggle needs %1 "
                            "to post pointer movement. Settings are edited locally. Only exports you choose are "
                            "written. Exported settings reveal your chosen apps and schedules.")
                 .arg(toQString(model().texts().permissionName))));
    add(divider());
    auto* appearanceLabel = new QLabel("Dark/Light Mode", this);
    add(appearanceLabel);
    appearance_ = new ChoiceList("Dark/Light Mode", appearanceChoices(), this);
    // The buddy link also tells assistive technology which label belongs to the list.
    appearanceLabel->setBuddy(appearance_);
    connect(appearance_, &ChoiceList::chosen, this,
            [this](const QString& value) { model().setAppearance(chosenValue<AppAppearance>(value)); });
    add(line({appearance_, nullptr}));
    add(note("Dorvo is always animated while visible and respects the desktop's reduced-motion setting. No animation "
             "runs while the panel is closed."));
    refresh();
}

QString ProfilesTab::profileName() const {
    return name_->text();
}

// Discards every line and makes new ones from shown_, so the caller must update shown_ first.
void ProfilesTab::rebuildProfiles() {
    // Old lines go once control returns to the event loop: one of them may be running its own Delete.
    for (QWidget* old : profileList_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Hiding takes the old line out of the layout's space at once, though it stays a child
        // until it is deleted. A second rebuild before then finds it again, which does no harm:
        // repeated deleteLater() calls still delete it once.
        old->hide();
        old->deleteLater();
    }
    for (const auto& [id, name] : shown_) {
        auto* entry = new QWidget(profileList_);
        auto* label = new QLabel(toQString(name), entry);
        // Names are typed by the user. Without this, a name such as "<b>Late</b>" would be
        // rendered as markup instead of shown as written.
        label->setTextFormat(Qt::PlainText);
        auto* apply = button("Apply", entry);
        // Every line has the same button texts, so the description says which profile this one
        // acts on.
        apply->setAccessibleDescription(toQString(name));
        // The profile is looked up when pressed: the list may have changed since this line was made.
        connect(apply, &QPushButton::clicked, this, [this, id = id] {
            const auto& profiles = model().profiles();
            auto found = std::find_if(profiles.begin(), profiles.end(), [&](const Profile& p) { return p.id == id; });
            // A profile that has gone in the meantime makes the press do nothing.
            if (found != profiles.end()) {
                model().applyProfile(*found);
            }
        });
        auto* remove = button("Delete", entry);
        remove->setAccessibleDescription(toQString(name));
        connect(remove, &QPushButton::clicked, this, [this, id = id] { model().deleteProfile(id); });
        auto* layout = line({label, nullptr, apply, remove});
        entry->setLayout(layout);
        profileList_->layout()->addWidget(entry);
    }
}

void ProfilesTab::refresh() {
    std::vector<std::pair<Uuid, std::string>> profiles;
    for (const Profile& profile : model().profiles()) {
        profiles.emplace_back(profile.id, profile.name);
    }
    // The comparison covers ids, names and order, so a rename or a move rebuilds the lines. A
    // change to a profile's other settings does not, and need not: Apply fetches the current
    // profile by id. Skipping needless rebuilds also keeps keyboard focus on a line's button.
    if (profiles != shown_) {
        shown_ = std::move(profiles);
        rebuildProfiles();
    }
    profileList_->setVisible(!shown_.empty());
    appearance_->showValue(storedText(model().appearance()));
}

} // namespace dorvo
