// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/ShiftTab.h"

#include "settings/Limits.h"
#include "windows/Quantity.h"
#include "windows/SettingsControls.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <chrono>

namespace dorvo {

QStringList modeChoices() {
    return choiceValues<Mode>();
}

QStringList shortcutChoices() {
    return choiceValues<Shortcut>();
}

// Takes Date's epoch to be the Unix epoch. The cast cuts anything finer than a millisecond,
// towards zero: 1.9996 s becomes 1999 ms.
QDateTime toQDateTime(Date date) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms);
}

// Date{} is the epoch, and the milliseconds are cast to Date's own tick before being added. A date
// that came through toQDateTime() therefore returns without its sub-millisecond part.
Date fromQDateTime(const QDateTime& dateTime) {
    return Date{} + std::chrono::duration_cast<Date::duration>(std::chrono::milliseconds(dateTime.toMSecsSinceEpoch()));
}

// Builds the page from top to bottom and connects each control to the controller as it is made;
// the values come from refresh() at the end. The connections use the page as their context object,
// so they end with it and the captured `this` cannot outlive the page.
ShiftTab::ShiftTab(std::shared_ptr<AppDelegate> controller, QWidget* parent)
    : SettingsTab(std::move(controller), parent) {
    mode_ = new ChoiceList("Mode", modeChoices(), this);
    connect(mode_, &ChoiceList::chosen, this, [this](const QString& value) {
        // Capturing `value` by reference is fine here, as editPreferences() runs the change before
        // it returns.
        editPreferences([&](Preferences& p) { p.mode = chosenValue<Mode>(value); });
    });
    add(row("Keep-awake mode", mode_));

    displayAwake_ = toggle("Keep the display awake too");
    connect(displayAwake_, &QCheckBox::toggled, this,
            [this](bool on) { editPreferences([&](Preferences& p) { p.displayAwake = on; }); });
    add(displayAwake_);
    add(note(QStringLiteral("Quiet mode uses the desktop's sleep prevention without moving the cursor or needing "
                            "%1. Display sleep prevention applies to Quiet and Both.")
                 .arg(toQString(model().texts().permissionName))));

    idleSeconds_ = new SettingsStepper(
        static_cast<int>(kIdleSecondsRange.minimum), static_cast<int>(kIdleSecondsRange.maximum), 2,
        [](int v) { return quantity(v, "second", "seconds"); }, this);
    idleSeconds_->setAccessibleName("Give way after input");
    connect(idleSeconds_, &QSpinBox::valueChanged, this,
            [this](int v) { editPreferences([&](Preferences& p) { p.idleSeconds = v; }); });
    // Where the session reports no input the setting has no effect: it stays visible, with the note saying why.
    idleSeconds_->setEnabled(model().texts().givesWay);
    add(row("Give way after input", idleSeconds_));
    // Where the desktop tells kinds of input apart (X11) nothing needs saying; elsewhere the note says what
    // counts as input.
    if (const std::string& giveWay = model().texts().giveWayNote; !giveWay.empty()) {
        add(note(toQString(giveWay)));
    }

    shift_ = new SettingsStepper(
        static_cast<int>(kShiftRange.minimum), static_cast<int>(kShiftRange.maximum), 5,
        [](int v) { return v == 0 ? QStringLiteral("Until I stop") : quantity(v, "minute", "minutes"); }, this);
    shift_->setAccessibleName("Custom shift length");
    // The shift length goes to the controller through its own setter, not through
    // editPreferences(), and refresh() reads it back from m.shift() in the same way.
    connect(shift_, &QSpinBox::valueChanged, this, [this](int v) { model().setShift(v); });
    add(row("Custom shift length", shift_));

    exactEnd_ = new QDateTimeEdit(this);
    exactEnd_->setAccessibleName("End time");
    // Date, hour and minute in the style every date Dorvo shows has (the next roster start, say).
    exactEnd_->setDisplayFormat(toQString(model().localeFormat().dateTimeFieldFormat()));
    exactEnd_->setCalendarPopup(true);
    guardWheel(exactEnd_);
    // Each edit is stored in the controller at once. refresh() blocks this signal while it sets
    // the field, so a value coming from the controller is not written back to it.
    connect(exactEnd_, &QDateTimeEdit::dateTimeChanged, this,
            [this](const QDateTime& value) { model().setExactEnd(fromQDateTime(value)); });
    useThisTime_ = button("Use this time", this);
    // Reads the end time from the controller, not from the field: the handler above has already
    // stored every edit there.
    connect(useThisTime_, &QPushButton::clicked, this, [this] { model().activateFromPanel(model().exactEnd()); });
    add(row("Finish at", line({exactEnd_, useThisTime_, nullptr})));

    completionApp_ = new QLabel(this);
    completionApp_->setTextFormat(Qt::PlainText);
    makeSecondary(completionApp_);
    chooseApp_ = button("Choose…", this);
    connect(chooseApp_, &QPushButton::clicked, this, [this] { model().chooseCompletionApp(); });
    clearApp_ = button("Clear", this);
    connect(clearApp_, &QPushButton::clicked, this,
            [this] { editPreferences([](Preferences& p) { p.endWithApp.clear(); }); });
    // A long app name wraps rather than pushing the buttons out of the window.
    completionApp_->setWordWrap(true);
    QHBoxLayout* appLine = line({completionApp_, chooseApp_, clearApp_});
    // The label takes all spare width and the buttons keep theirs. The factor can be set only
    // after line() has put the label into the layout, because the layout looks the widget up among
    // its items.
    appLine->setStretchFactor(completionApp_, 1);
    add(row("Finish when app quits", appLine));
    add(note("App completion requires the app to be open when the shift starts. Session deadlines keep counting "
             "during smoko."));

    sessionButtons_ = new QWidget(this);
    auto* snoozes = new QHBoxLayout(sessionButtons_);
    snoozes->setContentsMargins(0, 0, 0, 0);
    const std::pair<const char*, std::int64_t> smokos[] = {{"Smoko 5 min", 5}, {"15 min", 15}, {"30 min", 30}};
    // `minutes = minutes` copies the number into each button's handler, which runs long after the
    // loop variable is gone.
    for (const auto& [text, minutes] : smokos) {
        auto* smoko = button(text, sessionButtons_);
        connect(smoko, &QPushButton::clicked, this, [this, minutes = minutes] { model().snooze(minutes); });
        snoozes->addWidget(smoko);
    }
    // Shares its parent with the smoko buttons, so refresh() can enable or disable all four
    // through sessionButtons_ alone.
    auto* extend = button("Add 15 min", sessionButtons_);
    connect(extend, &QPushButton::clicked, this, [this] { model().extendShift(15); });
    snoozes->addWidget(extend);
    snoozes->addStretch(1);
    add(sessionButtons_);

    hotkey_ = new ChoiceList("Shortcut", shortcutChoices(), this);
    // Stored as the settings file has them; shown the way this desktop writes shortcuts.
    hotkey_->setLabels(
        [this](const QString& value) { return toQString(model().texts().shortcutName(toStdString(value))); });
    connect(hotkey_, &ChoiceList::chosen, this, [this](const QString& value) {
        editPreferences([&](Preferences& p) { p.hotkey = chosenValue<Shortcut>(value); });
    });
    add(row("Global shortcut", hotkey_));
    // Starts empty; refresh() fills in the controller's current status text.
    shortcutStatus_ = note({});
    add(shortcutStatus_);
    // Where the shortcut goes into the desktop's own settings, the user's yes comes first.
    agreeRow_ = new QWidget(this);
    agreeShortcut_ = button(toQString(model().texts().shortcutAgreementButton), agreeRow_);
    connect(agreeShortcut_, &QPushButton::clicked, this, [this] { model().agreeToShortcut(); });
    QHBoxLayout* agreeLine = line({agreeShortcut_, nullptr});
    // line() returns a layout without a parent, and this call gives it to agreeRow_. Button and
    // stretch share one widget so that refresh() can show or hide the row as a whole.
    agreeRow_->setLayout(agreeLine);
    add(agreeRow_);

    // Has to stay last, since refresh() uses the controls made above and their pointers are not
    // set before. A virtual call from a constructor runs this class's own version, not that of a
    // class derived from it.
    refresh();
}

// Copies the controller's state into the controls. `p` refers to the controller's preferences, so
// nothing in here should start an edit: a control that emitted its change signal would call
// editPreferences() while `p` is still being read.
void ShiftTab::refresh() {
    const AppDelegate& m = model();
    const Preferences& p = m.preferences();
    mode_->showValue(storedText(p.mode));
    {
        // setChecked() emits toggled when the state changes, which would send the value just read
        // back as a new edit. The braces end the blocking right after the call.
        QSignalBlocker quiet(displayAwake_);
        displayAwake_->setChecked(p.displayAwake);
    }
    // "Wiggle" takes no display hold, except where nothing can move the pointer: then it holds as quiet mode.
    displayAwake_->setEnabled(p.mode != Mode::Wiggle || !m.pointerMechanism());
    idleSeconds_->showValue(static_cast<int>(p.idleSeconds));
    shift_->showValue(static_cast<int>(m.shift()));
    const QDateTime end = toQDateTime(m.exactEnd());
    // Setting the time only when it differs leaves the field alone during the refresh that follows
    // the user's own edit. toQDateTime() cuts to whole milliseconds, the resolution of QDateTime,
    // so finer ticks in the controller's date cannot make equal times look different.
    if (exactEnd_->dateTime() != end) {
        QSignalBlocker quiet(exactEnd_);
        exactEnd_->setDateTime(end);
    }
    setTextIfChanged(completionApp_, toQString(m.completionAppName()));
    // With no app chosen there is nothing to clear, so the button disappears and the label gets
    // its room.
    clearApp_->setVisible(!p.endWithApp.empty());
    sessionButtons_->setEnabled(m.hasSession());
    hotkey_->showValue(storedText(p.hotkey));
    setTextIfChanged(shortcutStatus_, toQString(m.shortcutStatus()));
    agreeRow_->setVisible(m.shortcutNeedsAgreement());
}

} // namespace dorvo
