// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/AppDelegate.h"
#include "settings/Limits.h"
#include "settings/SettingsSafety.h"

#include <algorithm>

namespace dorvo {

namespace {

constexpr double kCoalesceDelay = 0.15;      // requests within this time cause one reconcile
constexpr double kShortestTimerDelay = 0.05; // the deadline timer never fires sooner than this

bool settingsAcceptable(const Preferences& preferences, std::int64_t interval, std::int64_t distance,
                        std::int64_t shift) {
    return SettingsSafety::preferences(preferences) && kIntervalRange.contains(interval) &&
           kDistanceRange.contains(distance) && kShiftRange.contains(shift);
}

} // namespace

void AppDelegate::reconcile(Date now) {
    // A session that is no longer in front ends and disarms. While the system has not said (at launch, or while
    // its service restarts) that is no news: a disarmed Dorvo stays as it is until it does.
    if (!interactiveSession() && !(locked_ && platform_.consoleSession.stateUnknown())) {
        pause();
        return;
    }
    // Disarmed: nothing automatic, and the session bookkeeping stays as it is.
    if (locked_) {
        setEffective(false, "Dorvo's on smoko. Activate to resume.");
        return;
    }
    // The engine refuses to run with settings outside their ranges.
    if (!settingsAcceptable(preferences_, interval_, distance_, shift_)) {
        manualSession_ = false;
        autoSession_ = false;
        setHasSession(false);
        setDeadline(std::nullopt);
        setSnoozeUntil(std::nullopt);
        setEffective(false, "Check settings — a value is outside the allowed range.");
        return;
    }
    // Which automatic conditions hold; a suppressed one is released once it stops holding. The
    // environment is read once here and serves the later steps of this run too.
    const auto env = environment();
    auto tokens = triggerTokens(now, env);
    std::set<std::string> stillSuppressed;
    std::set_intersection(suppressed_.begin(), suppressed_.end(), tokens.all.begin(), tokens.all.end(),
                          std::inserter(stillSuppressed, stillSuppressed.end()));
    suppressed_ = std::move(stillSuppressed);
    currentTriggers_.clear();
    std::set_difference(tokens.all.begin(), tokens.all.end(), suppressed_.begin(), suppressed_.end(),
                        std::inserter(currentTriggers_, currentTriggers_.end()));
    std::set<std::string> active;
    std::set_difference(tokens.ready.begin(), tokens.ready.end(), suppressed_.begin(), suppressed_.end(),
                        std::inserter(active, active.end()));

    // The session's time is up.
    if (deadline_ && now >= *deadline_) {
        stop("Shift finished. Dorvo's on smoko.");
        if (preferences_.notify) {
            sendFinishedNotification();
        }
        return;
    }
    // The app that was to finish the shift has quit.
    if (manualSession_ && completionAppWasOpen_ && !env.runningApps.contains(preferences_.endWithApp)) {
        stop("Job done — the app has closed.");
        return;
    }
    // Automatic sessions start and end with their conditions; a manual one stands on its own.
    if (!manualSession_) {
        if (!currentTriggers_.empty() && !autoSession_) {
            autoSession_ = true;
            if (shift_ >= 1) {
                setDeadline(addSeconds(now, static_cast<double>(shift_) * 60));
            } else {
                setDeadline(std::nullopt);
            }
        } else if (currentTriggers_.empty() && autoSession_) {
            autoSession_ = false;
            setDeadline(std::nullopt);
            setSnoozeUntil(std::nullopt);
        }
    }
    setHasSession(manualSession_ || autoSession_);

    // Without a session there is nothing to keep awake.
    if (!hasSession_) {
        setEffective(false, "Dorvo's on smoko.");
        return;
    }
    // On a break.
    if (snoozeUntil_ && now < *snoozeUntil_) {
        std::string time = platform_.localeFormat.shortTime(calendar().local(*snoozeUntil_));
        setEffective(false, "Dorvo's on smoko until " + time + ".");
        return;
    }
    setSnoozeUntil(std::nullopt);
    // Only rosters at lunch keep the automatic session alive.
    if (!manualSession_ && active.empty()) {
        setEffective(false, "Lunch break — back after smoko.");
        return;
    }
    // Give way to an app in front.
    if (env.frontmost) {
        for (const auto& rule : preferences_.rules) {
            if (rule.enabled && rule.action == RuleAction::PauseWhenFrontmost && rule.bundleID == *env.frontmost) {
                setEffective(false, "Giving way to " + rule.name + ".");
                return;
            }
        }
    }
    // Power guards.
    if (auto reason = env.power.blocked(preferences_, env.lowPower, platform_.texts.lowPowerStatus)) {
        setEffective(false, *reason);
        return;
    }
    if (preferences_.mode != Mode::QuietKeepAwake) {
        // Where nothing at all can move the pointer there is no permission to wait for: the shift works
        // without moving it, holding the sleep assertion instead, and says why the pointer stays still.
        if (!platform_.accessibility.hasPointerMechanism()) {
            setEffective(true, platform_.texts.pointerUnavailableStatus);
            return;
        }
        // Moving the pointer needs the permission.
        if (!movementPermissionGranted()) {
            setEffective(false, platform_.texts.permissionRequiredStatus);
            return;
        }
        // The last movement step found the user's input hidden: the shift goes on holding, without nudging.
        if (inputUnknown_) {
            setEffective(true, platform_.texts.inputUnknownStatus);
            return;
        }
    }
    // Nothing holds the session back: it works.
    setEffective(true, "Dorvo's on the clock.");
}

void AppDelegate::setEffective(bool on, const std::string& reason) {
    bool effective = on && !locked_ && interactiveSession() && SettingsSafety::preferences(preferences_);

    // Sleep assertion. A pointer-moving shift that cannot move the pointer holds it as quiet mode does. Refused:
    // the system is not kept awake, the session stays, and the next reconcile tries again. Asked for and not yet
    // answered: nothing holds the system yet, so the shift does not show as working until the answer, which
    // reconciles again.
    const Choice<Mode> holdMode = preferences_.mode == Mode::QuietKeepAwake || movesPointer()
                                      ? preferences_.mode
                                      : Choice<Mode>(Mode::QuietKeepAwake);
    std::string status = reason;
    if (!assertions_.set(effective, holdMode, preferences_.displayAwake)) {
        effective = false;
        status = platform_.texts.assertionFailed;
    } else if (effective && assertions_.pending()) {
        effective = false;
        status = platform_.texts.assertionPending;
    }

    bool wasRunning = running_;
    setRunning(effective);
    if (wasRunning != effective) {
        animator_->transition(effective, true);
    }
    setStatusText(status);

    // Movement: an existing timer keeps its rhythm.
    if (effective && movesPointer()) {
        if (!timer_) {
            schedule();
        }
    } else {
        stopMovement();
    }

    // The next deadline or snooze end.
    if (shiftTimer_) {
        shiftTimer_->invalidate();
        shiftTimer_.reset();
    }
    if (hasSession_) {
        Date current = now();
        std::optional<Date> next;
        for (const auto& candidate : {deadline_, snoozeUntil_}) {
            if (candidate && *candidate > current && (!next || *candidate < *next)) {
                next = candidate;
            }
        }
        if (next) {
            double delay = std::max(secondsBetween(current, *next), kShortestTimerDelay);
            auto weak = weakSelf();
            shiftTimer_ = platform_.runLoop.scheduleTimer(delay, false, 0, RunLoopMode::Default, [weak] {
                if (auto self = weak.lock()) {
                    self->reconcile(self->now());
                }
            });
        }
    }

    updateMonitoring();
    refresh();
}

void AppDelegate::requestReconcile() {
    if (pendingReconcile_) {
        return;
    }
    auto weak = weakSelf();
    pendingReconcile_ = platform_.runLoop.after(kCoalesceDelay, [weak] {
        if (auto self = weak.lock()) {
            self->pendingReconcile_.reset();
            self->reconcile(self->now());
        }
    });
}

} // namespace dorvo
