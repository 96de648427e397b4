// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/PowerLoginTab.h"

#include "windows/DorvoTypography.h"
#include "windows/SettingsControls.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace dorvo {

namespace {

// Builds the settings page for power guards, the login item and the finish notification, and keeps
// it in step with the model. The constructor creates the controls and wires user changes to the
// model; preference switches go through editPreferences(), the login and tip actions straight to
// the model. Data flows back through refresh(), which copies the model's state into the controls
// with their signals blocked, so showing a value is not mistaken for a user's edit.
void setChecked(QCheckBox* box, bool on) {
    QSignalBlocker quiet(box);
    box->setChecked(on);
}

// The system yellow the login tip is washed with.
const QColor kTipYellow = QColor::fromRgbF(1.0f, 0.8f, 0.0f);

} // namespace

// The controls are created without their real values, and the closing refresh() fills them in.
// Every member that refresh() touches must therefore be assigned before that call.
PowerLoginTab::PowerLoginTab(std::shared_ptr<AppDelegate> controller, QWidget* parent)
    : SettingsTab(std::move(controller), parent) {
    acOnly_ = toggle("Run only on mains power");
    // The inner change captures `on` by reference, so it is valid only while this handler runs; it
    // must be applied before editPreferences() returns, not stored for later. The other preference
    // handlers here rely on the same rule.
    connect(acOnly_, &QCheckBox::toggled, this,
            [this](bool on) { editPreferences([&](Preferences& p) { p.acOnly = on; }); });
    add(acOnly_);

    batteryCutoff_ = new SettingsStepper(
        0, 90, 5, [](int v) { return QStringLiteral("%1%").arg(v); }, this);
    batteryCutoff_->setAccessibleName("Battery stop threshold");
    connect(batteryCutoff_, &QSpinBox::valueChanged, this,
            [this](int v) { editPreferences([&](Preferences& p) { p.batteryCutoff = v; }); });
    add(row("Battery stop threshold", batteryCutoff_));

    respectLowPower_ = toggle(toQString(model().texts().lowPowerToggle));
    connect(respectLowPower_, &QCheckBox::toggled, this,
            [this](bool on) { editPreferences([&](Preferences& p) { p.respectLowPower = on; }); });
    add(respectLowPower_);
    add(note("Power guards pause the shift and release sleep prevention. Dorvo resumes when the guard clears, "
             "provided the shift has not ended."));
    add(divider());

    // The one-time tip: shown while the login item is off and the tip was never dismissed.
    auto* tip = new SettingsCard(0.08, kTipYellow, this);
    auto* tipLayout = new QVBoxLayout(tip);
    tipLayout->setContentsMargins(12, 12, 12, 12);
    tipLayout->setSpacing(8);
    auto* tipTitle = new QLabel("Have Dorvo ready when you log in?", tip);
    tipTitle->setFont(DorvoTypography::heading(13));
    tipLayout->addWidget(tipTitle);
    auto* tipText = new QLabel(toQString(model().texts().loginTipText), tip);
    tipText->setWordWrap(true);
    makeSecondary(tipText);
    tipLayout->addWidget(tipText);
    // Where Dorvo's own switch below is the login setting, a button to open it would only lead back here.
    const bool settingsElsewhere = !model().loginSettingsAreHere();
    auto* tipDismiss = button("Don't show again", tip);
    // This handler records the dismissal and leaves the widget alone; the tip goes when refresh()
    // next reads the flag.
    connect(tipDismiss, &QPushButton::clicked, this, [this] { model().setStartupTipDismissed(true); });
    // The choice is made once, while the page is built, so the buttons do not change during the
    // page's life.
    if (settingsElsewhere) {
        auto* tipOpen = button("Open login settings", tip);
        connect(tipOpen, &QPushButton::clicked, this, [this] { model().openLoginSettings(); });
        tipLayout->addLayout(line({tipOpen, tipDismiss, nullptr}));
    } else {
        tipLayout->addLayout(line({tipDismiss, nullptr}));
    }
    tip_ = tip;
    add(tip_);

    launchAtLogin_ = toggle("Launch Dorvo at login");
    // The toggle asks; it then shows whatever the login item became, which may be unchanged.
    connect(launchAtLogin_, &QCheckBox::toggled, this, [this](bool on) {
        // The model has to be asked before refresh() runs. If the request changed nothing,
        // refresh() puts the switch back, and its blocked signals keep that from starting another
        // request.
        model().setLaunchAtLogin(on);
        refresh();
    });
    add(launchAtLogin_);
    add(note("Dorvo starts disarmed. After launch, sleep or lock, activate him in his panel before automatic shifts "
             "can run."));
    loginStatus_ = note({});
    add(loginStatus_);
    if (settingsElsewhere) {
        auto* openSettings = button("Open login settings", this);
        connect(openSettings, &QPushButton::clicked, this, [this] { model().openLoginSettings(); });
        add(line({openSettings, nullptr}));
    }

    notify_ = toggle("Notify when a timed shift finishes");
    connect(notify_, &QCheckBox::toggled, this,
            [this](bool on) { editPreferences([&](Preferences& p) { p.notify = on; }); });
    add(notify_);
    add(divider());

    status_ = heading({});
    add(status_);
    diagnostics_ = note({});
    add(diagnostics_);
    refresh();
}

void PowerLoginTab::refresh() {
    const AppDelegate& m = model();
    const Preferences& p = m.preferences();
    setChecked(acOnly_, p.acOnly);
    // The spin box clamps to its range: a stored 95 shows as 90%, and since showValue() emits
    // nothing, the stored 95 is not overwritten.
    batteryCutoff_->showValue(static_cast<int>(p.batteryCutoff));
    setChecked(respectLowPower_, p.respectLowPower);
    // Both conditions are read afresh each time: turning the login item on hides the tip even if
    // it was never dismissed, and turning it off again brings an undismissed tip back.
    tip_->setVisible(!m.launchAtLogin() && !m.startupTipDismissed());
    setChecked(launchAtLogin_, m.launchAtLogin());
    setTextIfChanged(loginStatus_, toQString(m.loginStatus()));
    setChecked(notify_, p.notify);
    setTextIfChanged(status_, QStringLiteral("Status: ") + toQString(m.statusText()));
    setTextIfChanged(diagnostics_, toQString(m.diagnostics()));
}

} // namespace dorvo
