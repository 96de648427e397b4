// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/AppDelegate.h"
#include "settings/Limits.h"

#include <algorithm>
#include <cmath>

namespace dorvo {

namespace {

constexpr double kGenuineEventWindow = 2.0;   // seconds an input event stays fresh enough to authorise
constexpr double kLongestFinishAhead = 86400; // a finish time or extension never lies further ahead

bool isClickOrKey(InputEventType type) {
    return type == InputEventType::LeftMouseDown || type == InputEventType::LeftMouseUp ||
           type == InputEventType::KeyDown || type == InputEventType::KeyUp;
}

} // namespace

bool AppDelegate::interactiveSession() const {
    return consoleSessionIsInteractive(platform_.consoleSession);
}

bool AppDelegate::movementPermissionGranted() const {
    return platform_.accessibility.isProcessTrusted();
}

bool AppDelegate::movesPointer() const {
    return preferences_.mode != Mode::QuietKeepAwake && platform_.accessibility.hasPointerMechanism();
}

bool AppDelegate::panelInteraction() {
    auto& ui = platform_.userInterface;
    if (!ui.isActive() || !interactiveSession()) {
        return false;
    }
    auto event = ui.currentEvent();
    if (!event || !isClickOrKey(event->type)) {
        return false;
    }
    double uptime = platform_.clock.uptime();
    if (!(event->timestamp > lastAuthorizedInputTime_) || event->timestamp > uptime ||
        !(uptime - event->timestamp < kGenuineEventWindow)) {
        return false;
    }
    bool inPopover = ui.popoverShown() && event->window == EventWindow::Popover;
    bool inSettings = ui.settingsWindowExists() && ui.settingsWindowVisible() && event->window == EventWindow::Settings;
    if (!inPopover && !inSettings) {
        return false;
    }
    lastAuthorizedInputTime_ = uptime;
    return true;
}

void AppDelegate::armFromPanel() {
    if (!panelInteraction()) {
        setSettingsMessage("Use Dorvo's panel after unlocking to allow this session.");
        return;
    }
    setLocked(false);
    registerShortcut();
    updateMonitoring();
    reconcile(now());
}

void AppDelegate::activateFromPanel(std::optional<Date> until) {
    if (!panelInteraction()) {
        setSettingsMessage("Activate Dorvo in his panel after unlocking.");
        return;
    }
    setLocked(false);
    registerShortcut();
    activate(until);
}

void AppDelegate::activate(std::optional<Date> until) {
    if (locked_ || !interactiveSession()) {
        setEffective(false, "Activate Dorvo in his panel after unlocking.");
        return;
    }
    Date current = now();
    if (until) {
        double ahead = secondsBetween(current, *until);
        if (!std::isfinite(ahead) || ahead <= 0 || ahead > kLongestFinishAhead) {
            setSettingsMessage("Choose a finish time in the future.");
            return;
        }
    }
    manualSession_ = true;
    autoSession_ = false;
    setSnoozeUntil(std::nullopt);
    if (until) {
        setDeadline(until);
    } else if (shift_ >= 1) {
        setDeadline(addSeconds(current, static_cast<double>(shift_) * 60));
    } else {
        setDeadline(std::nullopt);
    }
    const std::string& app = preferences_.endWithApp;
    if (!app.empty()) {
        completionAppWasOpen_ = environment().runningApps.contains(app);
        if (!completionAppWasOpen_) {
            setSettingsMessage("Completion app isn't open; the shift will use its time limit.");
        }
    } else {
        completionAppWasOpen_ = false;
    }
    // A start by hand may ask the desktop once more for the pointer the user refused it earlier (automatic
    // starts never ask again); the decision below reads the answer as it stands after that.
    if (preferences_.mode != Mode::QuietKeepAwake) {
        platform_.accessibility.shiftStartedByHand();
    }
    reconcile(now());
}

void AppDelegate::toggleRunning() {
    if (hasSession_ || running_) {
        stop("Dorvo's on smoko.");
        return;
    }
    // Without the permission the prompt asks for it; where nothing could move the pointer at all there is
    // nothing to ask, and the shift starts without moving it.
    if (movesPointer() && !movementPermissionGranted()) {
        showPermission();
        return;
    }
    activateFromPanel(std::nullopt);
}

bool AppDelegate::scriptedControl(ScriptedControl control, std::optional<std::int64_t> minutes) {
    if (control == ScriptedControl::Settings) {
        openSettings();
        return true;
    }
    if (locked_) {
        return false;
    }
    bool session = hasSession_ || running_;
    switch (control) {
    case ScriptedControl::Toggle:
        if (session) {
            stop("Dorvo's on smoko.");
            return true;
        }
        break;
    case ScriptedControl::Activate:
        // Already on the clock: only a new length changes anything.
        if (session && !minutes) {
            return true;
        }
        break;
    case ScriptedControl::Pause:
        if (session) {
            stop("Dorvo's on smoko.");
        }
        return true;
    case ScriptedControl::Smoko:
        snooze(minutes.value_or(15));
        return true;
    case ScriptedControl::Settings:
        return true;
    }
    // A start, as the main button makes it, without the click: the session is armed already.
    if (movesPointer() && !movementPermissionGranted()) {
        showPermission();
        return true;
    }
    std::optional<Date> until;
    if (minutes) {
        until = addSeconds(now(), static_cast<double>(*minutes) * 60);
    }
    activate(until);
    return true;
}

void AppDelegate::stop(const std::string& message) {
    auto tokens = triggerTokens(now());
    suppressed_.insert(tokens.all.begin(), tokens.all.end());
    manualSession_ = false;
    autoSession_ = false;
    setHasSession(false);
    setDeadline(std::nullopt);
    setSnoozeUntil(std::nullopt);
    setEffective(false, message);
}

void AppDelegate::pause() {
    setLocked(true);
    shortcut_.reset();
    setShortcutStatus("Activate Dorvo in his panel to allow shortcuts.");
    if (pendingReconcile_) {
        pendingReconcile_->cancel();
        pendingReconcile_.reset();
    }
    stop("Open Dorvo and activate after unlocking or waking.");
    platform_.userInterface.closePopover();
    animator_->setVisible(false, false);
}

void AppDelegate::snooze(std::int64_t minutes) {
    if (!hasSession_) {
        return;
    }
    auto m = kBreakRange.clamp(minutes);
    setSnoozeUntil(addSeconds(now(), static_cast<double>(m) * 60));
    reconcile(now());
}

void AppDelegate::extendShift(std::int64_t minutes) {
    if (!hasSession_) {
        return;
    }
    Date current = now();
    auto m = kBreakRange.clamp(minutes);
    Date extended = addSeconds(deadline_.value_or(current), static_cast<double>(m) * 60);
    setDeadline(std::min(extended, addSeconds(current, kLongestFinishAhead)));
    reconcile(now());
}

void AppDelegate::scheduleShift() {
    if (shift_ >= 1) {
        setDeadline(addSeconds(now(), static_cast<double>(shift_) * 60));
    } else {
        setDeadline(std::nullopt);
    }
    reconcile(now());
}

void AppDelegate::stopMovement() {
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    inputWatch_.reset();
    inputUnknown_ = false;
}

void AppDelegate::schedule() {
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    // An interval typed outside its range while working would make a timer that fires without pause
    // (0 or less) and posts a pointer event each time; no timer runs until reconcile refuses the value.
    if (!kIntervalRange.contains(interval_)) {
        inputWatch_.reset();
        return;
    }
    if (!inputWatch_) {
        inputWatch_ = platform_.pointerEvents.watchInput();
    }
    auto period = static_cast<double>(interval_);
    auto weak = weakSelf();
    timer_ = platform_.runLoop.scheduleTimer(period, true, std::min(period * 0.1, 1.0), RunLoopMode::Common, [weak] {
        if (auto self = weak.lock()) {
            self->wiggle();
        }
    });
}

} // namespace dorvo
