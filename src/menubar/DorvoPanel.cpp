// SPDX-License-Identifier: GPL-3.0-or-later
#include "menubar/DorvoPanel.h"

#include "engine/AppDelegate.h"
#include "menubar/AlignedMenuTrigger.h"
#include "menubar/DorvoMascot.h"
#include "menubar/PanelControls.h"
#include "menubar/PanelDecor.h"
#include "menubar/PanelOptions.h"
#include "menubar/PanelText.h"
#include "menubar/SessionCaption.h"
#include "menubar/SettingControls.h"
#include "settings/Limits.h"
#include "settings/Preferences.h"

#include <QEvent>
#include <algorithm>

namespace dorvo {

namespace {

// Wires the panel's widgets to the controller in both directions. The constructor builds the
// parts, connects their clicks, subscribes to the controller and then fills the parts once. A
// click only calls the controller; what the panel shows changes when evaluate() reads the
// controller again, after a notification or a palette change. The drop-down menus are the
// exception in wiring: their handlers are handed over afresh in each evaluate() through
// showChoice().
constexpr std::int64_t kIntervalStep = 5;

// Shows a drop-down choice: the title of the first option whose value is `current` ("System" when none is), a
// menu of all titles with that option checked (the first when none matches), and choosing an option assigns its
// value through `assign`.
template <typename T, typename Current>
void showChoice(AlignedMenuTrigger* trigger, const QString& label, std::vector<MenuOption<T>> options,
                const Current& current, std::function<void(const T&)> assign) {
    QStringList titles;
    int selected = -1;
    for (std::size_t i = 0; i < options.size(); ++i) {
        titles << options[i].title;
        // The test for a negative index keeps the first match when two options hold the same
        // value.
        if (selected < 0 && options[i].value == current) {
            selected = static_cast<int>(i);
        }
    }
    const QString shown = selected >= 0 ? titles[selected] : QStringLiteral("System");
    // The handler takes ownership of the options, because it runs long after this call has
    // returned. The titles were copied out before the move, and they share the options' order, so
    // the chosen index fits both lists. An index outside the list is ignored.
    trigger->setChoice(label, titles, std::max(selected, 0), shown,
                       [options = std::move(options), assign = std::move(assign)](int index) {
                           if (index >= 0 && static_cast<std::size_t>(index) < options.size()) {
                               assign(options[static_cast<std::size_t>(index)].value);
                           }
                       });
}

} // namespace

DorvoPanel::DorvoPanel(std::shared_ptr<AppDelegate> model, QColor tint, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), tint_(tint) {
    setFixedSize(kWidth, kHeight);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    // The accent: only this role is set here, so the rest still follows the application's light or dark palette.
    QPalette accent;
    accent.setColor(QPalette::Highlight, tint_);
    // Setting the palette can deliver a PaletteChange at once, before build() has made any part;
    // changeEvent() checks for that.
    setPalette(accent);

    // The order matters: connectControls() and evaluate() dereference the parts that build()
    // creates. The closing evaluate() supplies the texts that build() leaves empty.
    build();
    connectControls();
    subscription_ = model_->subscribe([this](ObservableProperty) { evaluate(); });
    evaluate();
}

DorvoPanel::~DorvoPanel() {
    // The callback captures this panel, so the subscription goes first, while the parts it would
    // touch still exist.
    subscription_.reset();
}

void DorvoPanel::connectControls() {
    // The handlers hold a plain pointer to the controller, which model_ keeps alive for as long as
    // the panel lives.
    const Parts& p = parts_;
    AppDelegate* model = model_.get();
    connect(p.mainButton, &QAbstractButton::clicked, this, [model] { model->toggleRunning(); });
    // The interval is read at the moment of the click and then clamped: at 3 below the maximum, a
    // step of 5 ends on the maximum, not 2 above it.
    connect(p.intervalStepper->increaseButton(), &QAbstractButton::clicked, this,
            [model] { model->setInterval(std::min(model->interval() + kIntervalStep, kIntervalRange.maximum)); });
    connect(p.intervalStepper->decreaseButton(), &QAbstractButton::clicked, this,
            [model] { model->setInterval(std::max(model->interval() - kIntervalStep, kIntervalRange.minimum)); });
    // Segments are numbered from 1, and each handler captures its own copy of the number, so
    // segment 2 sets distance 2.
    for (int distance = 1; distance <= 3; ++distance) {
        connect(p.distanceSelector->segment(distance), &QAbstractButton::clicked, this,
                [model, distance] { model->setDistance(distance); });
    }
    connect(p.settingsButton, &QAbstractButton::clicked, this, [model] { model->openSettings(); });
    // The 15 has to agree with the "Smoko 15m" label in the layout and with the same entry in the
    // tray menu.
    connect(p.smokoButton, &QAbstractButton::clicked, this, [model] { model->snooze(15); });
    connect(p.loginButton, &QAbstractButton::clicked, this, [model] { model->openLoginSettings(); });
    connect(p.dismissTipButton, &QAbstractButton::clicked, this, [model] { model->setStartupTipDismissed(true); });
    connect(p.permissionButton, &QAbstractButton::clicked, this, [model] { model->showPermission(); });
    connect(p.exitButton, &QAbstractButton::clicked, this, [model] { exitApp(*model); });
    connect(p.retrySettingsButton, &QAbstractButton::clicked, this, [model] { model->retrySettings(); });
}

// Rewrites every changing part whichever property was notified, so it can be repeated freely and
// no part depends on an earlier run.
void DorvoPanel::evaluate() {
    const Parts& p = parts_;
    AppDelegate* model = model_.get();
    const bool running = model->running();
    const bool hasSession = model->hasSession();

    p.statusDot->setRunning(running);
    p.statusText->setText(QString::fromStdString(model->statusText()));
    p.caption->refresh();
    p.mainButton->setSymbol(running ? PanelSymbol::Pause : PanelSymbol::Play);
    const QString action = mainActionTitle(running, hasSession);
    p.mainButton->setText(action);
    p.mainButton->setAccessibleName(action);

    showChoice<Mode>(p.modeMenu, QStringLiteral("Shift mode"), modeOptions(), model->preferences().mode,
                     [model](const Mode& mode) {
                         // The preferences are fetched when the choice is made, not when the menu
                         // was filled, so writing the whole set back changes the mode and keeps
                         // other settings altered in between.
                         Preferences preferences = model->preferences();
                         preferences.mode = mode;
                         model->setPreferences(std::move(preferences));
                     });
    p.intervalStepper->setInterval(model->interval());
    p.distanceSelector->setDistance(model->distance());
    showChoice<std::int64_t>(p.shiftMenu, QStringLiteral("Shift length"), shiftLengthOptions(model->shift()),
                             model->shift(), [model](const std::int64_t& minutes) { model->setShift(minutes); });
    p.footnote->setText(distanceFootnote(model->distance(), model->pointerMechanism(), model->texts().givesWay));

    showChoice<AppAppearance>(p.appearanceMenu, QStringLiteral("Appearance"), appearanceOptions(), model->appearance(),
                              [model](const AppAppearance& appearance) { model->setAppearance(appearance); });
    // The login link and its dismiss button never show together with the smoko button: this needs
    // no session, that one needs a session. Dismissing the tip makes this false on the next
    // evaluation.
    const bool offerLogin = !hasSession && !model->launchAtLogin() && !model->startupTipDismissed();
    p.smokoButton->setVisible(hasSession);
    p.loginButton->setVisible(offerLogin);
    p.dismissTipButton->setVisible(offerLogin);

    const QString notice = QString::fromStdString(model->settingsNotice());
    p.settingsNotice->setText(notice);
    p.settingsNotice->setVisible(!notice.isEmpty());
    // Retry needs both a notice and the controller's offer; an empty notice hides the text and the
    // button alike.
    p.retrySettingsButton->setVisible(!notice.isEmpty() && model->settingsNoticeOffersRetry());
    p.retrySettingsButton->setForeground(PanelColors::tintText(palette(), tint_));

    // The permission button and the text share one place in the footer, so exactly one of them is
    // made visible.
    const bool needsPermission = model->preferences().mode != Mode::QuietKeepAwake;
    p.permissionButton->setVisible(needsPermission);
    p.noPermissionText->setVisible(!needsPermission);
    p.noPermissionText->setText(QString::fromStdString(model->texts().permissionNotNeeded));
    // This is tested before trust: without a pointer mechanism the unavailable line is shown even
    // if permission has been granted.
    if (!model->pointerMechanism()) {
        // Nothing to enable: the line says why the pointer stays still, and the prompt explains.
        p.permissionButton->setText(QString::fromStdString(model->texts().pointerUnavailableLine));
        p.permissionButton->setSymbol(PanelSymbol::ShieldLock, 12);
        p.permissionButton->setForeground(QPalette::PlaceholderText);
    } else if (model->trusted()) {
        p.permissionButton->setText(QStringLiteral("Permission granted"));
        p.permissionButton->setSymbol(PanelSymbol::ShieldCheck, 12);
        p.permissionButton->setForeground(QPalette::PlaceholderText);
    } else {
        p.permissionButton->setText(QString::fromStdString(model->texts().permissionMissingButton));
        p.permissionButton->setSymbol(PanelSymbol::ShieldLock, 12);
        p.permissionButton->setForeground(PanelColors::tintText(palette(), tint_));
    }
    // Set after the branches, so the accessible name matches whichever text was chosen.
    p.permissionButton->setAccessibleName(p.permissionButton->text());
}

void DorvoPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Colours that depend on light or dark follow a change of the palette.
    if (event->type() == QEvent::PaletteChange && parts_.permissionButton != nullptr) {
        evaluate();
    }
}

// The title is "Activate Dorvo" only when both flags are false. The tray menu uses this title too,
// and its action tests the same condition, so the two must change together.
QString DorvoPanel::mainActionTitle(bool running, bool hasSession) {
    return hasSession || running ? QStringLiteral("Pause Dorvo") : QStringLiteral("Activate Dorvo");
}

// The tray menu's exit entry runs this as well. Terminating comes last, after the session is
// stopped and the popover closed.
void DorvoPanel::exitApp(AppDelegate& model) {
    model.stop("Dorvo's on smoko.");
    model.animator().setVisible(false, false);
    UserInterface& ui = model.userInterface();
    ui.closePopover();
    ui.terminate();
}

} // namespace dorvo
