// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/AppRulesTab.h"

#include "windows/DorvoTypography.h"
#include "windows/SettingsControls.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace dorvo {

// Builds the settings page for app rules and the card that shows one rule, and keeps both in step
// with the preferences. User actions go out through edit callbacks or calls on the model, and
// refresh() copies the model's state back into the controls. The controls hold no settings of
// their own, so the preferences remain the source for what is shown. Writing a value back must not
// look like a user edit, which is why check boxes are set with their signals blocked.
QStringList ruleActionChoices() {
    return choiceValues<RuleAction>();
}

// The card keeps no rule, only `edit`, which is handed a change to apply. Its controls start
// without a rule's values, so showRule() has to run before the card is meaningful.
AppRuleCard::AppRuleCard(Edit edit, std::function<void()> remove, QWidget* parent)
    : QWidget(parent), edit_(std::move(edit)) {
    auto* card = new SettingsCard(0.04, {}, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(8);

    enabled_ = new QCheckBox(card);
    // The inner lambda borrows `on` by reference, so `edit_` must apply the change before it
    // returns.
    connect(enabled_, &QCheckBox::toggled, this, [this](bool on) { edit_([&](AppRule& r) { r.enabled = on; }); });
    auto* removeButton = button("Remove", card);
    connect(removeButton, &QPushButton::clicked, this, std::move(remove));
    layout->addLayout(line({enabled_, nullptr, removeButton}));

    bundleID_ = new QLabel(card);
    // QLabel otherwise detects rich text by itself; plain text shows the identifier exactly as
    // stored.
    bundleID_->setTextFormat(Qt::PlainText);
    bundleID_->setFont(DorvoTypography::body(11));
    bundleID_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    makeSecondary(bundleID_);
    layout->addWidget(bundleID_);

    auto* actionLabel = new QLabel("Action", card);
    action_ = new ChoiceList("Action", ruleActionChoices(), card);
    actionLabel->setBuddy(action_);
    connect(action_, &ChoiceList::chosen, this,
            [this](const QString& value) { edit_([&](AppRule& r) { r.action = chosenValue<RuleAction>(value); }); });
    layout->addLayout(line({actionLabel, action_, nullptr}));
}

void AppRuleCard::showRule(const AppRule& rule) {
    {
        // setChecked() emits toggled when the state changes, which would send the shown value back
        // through `edit_` as if the user had clicked.
        QSignalBlocker quiet(enabled_);
        enabled_->setChecked(rule.enabled);
    }
    const QString name = toQString(rule.name);
    // The accessible name holds the rule's name as it is, while the visible text has gone through
    // buttonText, so the accessible name is the one to compare with.
    if (enabled_->accessibleName() != name) {
        enabled_->setText(buttonText(name));
        enabled_->setAccessibleName(name);
    }
    setTextIfChanged(bundleID_, toQString(rule.bundleID));
    action_->showValue(storedText(rule.action));
}

// `controller` is moved into the base class, so the body reaches the delegate through model() and
// must not use the parameter.
AppRulesTab::AppRulesTab(std::shared_ptr<AppDelegate> controller, QWidget* parent)
    : SettingsTab(std::move(controller), parent) {
    add(heading("Let your apps clock Dorvo in"));
    arm_ = button("Allow automatic shifts for this session", this);
    connect(arm_, &QPushButton::clicked, this, [this] { model().armFromPanel(); });
    add(line({arm_, nullptr}));
    armNote_ = note({});
    add(armNote_);
    add(note("“Activate while open” runs for as long as any selected app is running, including in the background. "
             "“Pause when frontmost” takes priority while you use that app."));
    // Where the desktop does not tell which app is in front, the rules that need it say why they stay idle.
    if (const std::string& frontmost = model().texts().frontmostUnavailable; !frontmost.empty()) {
        add(note(toQString(frontmost)));
    }

    // The container starts without cards; refresh() fills it, and its place between the notes and
    // the buttons stays fixed as rules come and go.
    cardList_ = new QWidget(this);
    auto* cards = new QVBoxLayout(cardList_);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(14);
    add(cardList_);

    auto* choose = button("Choose an app…", this);
    connect(choose, &QPushButton::clicked, this, [this] { model().chooseRuleApp(); });
    auto* chatGPT = button("Add ChatGPT", this);
    connect(chatGPT, &QPushButton::clicked, this, [this] { model().addChatGPTRule(); });
    add(line({choose, chatGPT, nullptr}));
    add(divider());

    displayTrigger_ = toggle("Activate while an external display is connected");
    connect(displayTrigger_, &QCheckBox::toggled, this,
            [this](bool on) { editPreferences([&](Preferences& p) { p.displayTrigger = on; }); });
    add(displayTrigger_);

    volume_ = new QLineEdit(this);
    volume_->setPlaceholderText("Volume name, or leave blank");
    volume_->setAccessibleName("While volume is mounted");
    // textEdited fires for typing but not for setText(), so refresh() can update the field without
    // a signal blocker. Each edit is written to the preferences at once.
    connect(volume_, &QLineEdit::textEdited, this, [this](const QString& text) {
        editPreferences([&](Preferences& p) { p.volumeTrigger = toStdString(text); });
    });
    auto* volumeLine = new QHBoxLayout;
    volumeLine->addWidget(volume_, 1);
    add(row("While volume is mounted", volumeLine));
    add(note("App, display and volume triggers work after you allow this session. Lock or sleep disarms Dorvo; allow "
             "the session again in his panel after waking. Manually paused conditions stay suppressed until they "
             "end."));
    // This comes last because refresh() uses the controls created above, and it gives them their
    // first values.
    refresh();
}

void AppRulesTab::refresh() {
    const AppDelegate& m = model();
    const Preferences& p = m.preferences();
    arm_->setVisible(m.locked());
    setTextIfChanged(armNote_, m.locked() ? QStringLiteral("Automatic shifts are disarmed.")
                                          : QStringLiteral("Automatic shifts are allowed until lock, sleep or quit."));
    // The cards have to be matched to the rules first: the loop below pairs them by index and
    // would read past the end of `p.rules` if there were more cards than rules.
    matchCards<AppRuleCard, AppRule>(cards_, cardList_, p.rules.size(), &Preferences::rules);
    for (std::size_t i = 0; i < cards_.size(); ++i) {
        cards_[i]->showRule(p.rules[i]);
    }
    cardList_->setVisible(!p.rules.empty());
    {
        QSignalBlocker quiet(displayTrigger_);
        displayTrigger_->setChecked(p.displayTrigger);
    }
    const QString volume = toQString(p.volumeTrigger);
    // setText() moves the cursor to the end even for equal text, so skipping it keeps the cursor
    // in place when a refresh follows the user's own typing.
    if (volume_->text() != volume) {
        volume_->setText(volume);
    }
}

} // namespace dorvo
