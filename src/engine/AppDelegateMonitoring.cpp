// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/AppDelegate.h"

#include <algorithm>

namespace dorvo {

namespace {

// Keeps the outside triggers of the engine in step with its settings and state: observers for
// apps, volumes and screens, a repeating timer and the global shortcut. Observer events go through
// requestReconcile, which merges bursts, while the timer calls reconcile directly. reconcile ends
// in setEffective, which calls updateMonitoring again, so the watch set follows every change of
// session or lock. The shortcut half passes through registerShortcut, which either leaves a live
// GlobalShortcut or drops it and sets a status saying why.
constexpr double kAutomationPeriod = 15;
constexpr double kAutomationTolerance = 2;

const char* flag(bool value) {
    return value ? "true" : "false";
}

} // namespace

void AppDelegate::updateMonitoring() {
    if (!automationReady_) {
        return;
    }
    const auto& rules = preferences_.rules;
    // Locked turns all five flags off, so the rebuild below only tears down and registers nothing.
    bool armed = !locked_;
    // The completion app matters only during a session, so without enabled rules it is not watched
    // until one exists.
    bool apps = armed && (std::any_of(rules.begin(), rules.end(), [](const AppRule& r) { return r.enabled; }) ||
                          (hasSession_ && !preferences_.endWithApp.empty()));
    bool frontmost = armed && std::any_of(rules.begin(), rules.end(), [](const AppRule& r) {
                         return r.enabled && r.action == RuleAction::PauseWhenFrontmost;
                     });
    bool volumes = armed && !preferences_.volumeTrigger.empty();
    bool display = armed && preferences_.displayTrigger;
    // Rosters depend on the clock and no observer here reports them, so an enabled one needs the
    // timer even before a session starts.
    bool timer = armed && (hasSession_ || std::any_of(preferences_.rosters.begin(), preferences_.rosters.end(),
                                                      [](const Roster& r) { return r.enabled; }));
    // One enabled roster, unlocked and without a session, gives "false:false:false:false:true".
    // Swapping one enabled rule for another can leave the key equal, which is fine: the callbacks
    // hold no rule data and reconcile reads the preferences afresh.
    std::string key =
        std::string(flag(apps)) + ":" + flag(frontmost) + ":" + flag(volumes) + ":" + flag(display) + ":" + flag(timer);
    // This runs at the end of each setEffective; without the early exit every reconcile would
    // register all observers anew and restart the timer's period.
    if (key == monitorConfiguration_) {
        return;
    }

    monitorConfiguration_ = key;
    workspaceObservation_.reset();
    monitorObservers_.clear();

    // This object owns the observers and the timer, so a strong pointer in their callbacks would
    // form a cycle and keep it alive.
    auto weak = weakSelf();
    auto request = [weak] {
        if (auto self = weak.lock()) {
            self->requestReconcile();
        }
    };
    auto& workspace = platform_.workspace;
    if (apps) {
        // The list observation hops to the main queue before asking.
        auto& runLoop = platform_.runLoop;
        // The capture refers to the platform's run loop itself, not to the local reference, so it
        // stays valid after this method returns.
        workspaceObservation_ =
            workspace.observeRunningApplications([&runLoop, request] { runLoop.after(0, request); });
        monitorObservers_.push_back(workspace.observe(WorkspaceEvent::DidLaunchApplication, request));
        monitorObservers_.push_back(workspace.observe(WorkspaceEvent::DidTerminateApplication, request));
    }
    if (frontmost) {
        monitorObservers_.push_back(workspace.observe(WorkspaceEvent::DidActivateApplication, request));
    }
    if (volumes) {
        monitorObservers_.push_back(platform_.volumes.observe(VolumeEvent::DidMount, request));
        monitorObservers_.push_back(platform_.volumes.observe(VolumeEvent::DidUnmount, request));
    }
    if (display) {
        monitorObservers_.push_back(platform_.screens.observeParametersChanged(request));
    }

    // Any change of key replaces the timer, even if only the volume flag changed; the next tick
    // then comes a full period later.
    if (automationTimer_) {
        automationTimer_->invalidate();
        automationTimer_.reset();
    }
    if (timer) {
        automationTimer_ =
            platform_.runLoop.scheduleTimer(kAutomationPeriod, true, kAutomationTolerance, RunLoopMode::Common, [weak] {
                if (auto self = weak.lock()) {
                    self->reconcile(self->now());
                }
            });
    }
}

// Runs on each tick of the movement timer that schedule() sets up.
void AppDelegate::wiggle() {
    WiggleOutcome outcome = mover_.wiggle(running_, locked_, preferences_, distance_);
    // The status says while the session hides the user's input, and stops saying so once it tells again.
    const bool inputUnknown = outcome == WiggleOutcome::InputUnknown;
    // The two excluded outcomes also count as "not unknown" here; without the exclusion, a
    // PauseNeeded while the flag is set would only clear it and return, and the pause would be
    // skipped.
    if (inputUnknown != inputUnknown_ && outcome != WiggleOutcome::PauseNeeded &&
        outcome != WiggleOutcome::ReconcileNeeded) {
        // Set before reconcile, which reads the flag to choose its status.
        inputUnknown_ = inputUnknown;
        reconcile(now());
        return;
    }
    switch (outcome) {
    case WiggleOutcome::PauseNeeded:
        pause();
        break;
    case WiggleOutcome::ReconcileNeeded:
        reconcile(now());
        break;
    // InputUnknown gets this far only when the flag already holds it, so there is nothing new to
    // show.
    case WiggleOutcome::InputUnknown:
    case WiggleOutcome::Skipped:
    case WiggleOutcome::Stayed:
    case WiggleOutcome::Moved:
        break;
    }
}

void AppDelegate::registerShortcut() {
    // Recorded before any early return, so settingsChanged calls this again only for a different
    // key, even if this one could not be registered.
    configuredHotkey_ = preferences_.hotkey;
    if (preferences_.hotkey == Shortcut::None) {
        // Dropping the object also tells hotKeysChanged, which tries again whenever there is no
        // shortcut.
        shortcut_.reset();
        setShortcutStatus(locked_ ? "Activate Dorvo in his panel to allow shortcuts." : "Global shortcut disabled.");
        return;
    }
    // A session without any global hot key: arming would not help, and the status says why.
    if (!platform_.hotKeys.available()) {
        shortcut_.reset();
        setShortcutStatus(platform_.texts.shortcutUnavailable);
        return;
    }
    if (locked_) {
        shortcut_.reset();
        setShortcutStatus("Activate Dorvo in his panel to allow shortcuts.");
        return;
    }
    // Nothing is written into the desktop's settings before the user agrees.
    if (platform_.hotKeys.needsAgreement()) {
        shortcut_.reset();
        setShortcutStatus(platform_.texts.shortcutAgreementText);
        return;
    }
    // Created once and kept across key changes; both callbacks are in place before registerHotKey,
    // because a pending answer arrives through verdict.
    if (!shortcut_) {
        shortcut_ = std::make_unique<GlobalShortcut>(platform_.hotKeys);
        auto weak = weakSelf();
        shortcut_->action = [weak] {
            if (auto self = weak.lock()) {
                self->onShortcutPressed();
            }
        };
        shortcut_->verdict = [weak](bool registered) {
            if (auto self = weak.lock()) {
                self->showShortcutVerdict(registered);
            }
        };
    }
    switch (shortcut_->registerHotKey(preferences_.hotkey)) {
    case GlobalShortcut::Registration::Registered:
        showShortcutVerdict(true);
        break;
    case GlobalShortcut::Registration::Refused:
        showShortcutVerdict(false);
        break;
    case GlobalShortcut::Registration::Pending:
        // The desktop's shortcut service answers later; its verdict sets the status then.
        setShortcutStatus(platform_.texts.shortcutRegistering);
        break;
    }
}

void AppDelegate::hotKeysChanged() {
    // A registration made or waiting for the service stands (a waiting one goes on by itself, and its verdict
    // sets the status). What changed otherwise is whether there can be a key at all, or whether the user must
    // agree first.
    const bool ready = platform_.hotKeys.available() && !platform_.hotKeys.needsAgreement();
    if (!ready || !shortcut_) {
        registerShortcut();
    }
}

void AppDelegate::showShortcutVerdict(bool registered) {
    if (registered) {
        setShortcutStatus("Press " + platform_.texts.shortcutName(preferences_.hotkey.stored()) +
                          " anywhere to activate or pause Dorvo.");
    } else {
        setShortcutStatus("Shortcut is already in use. Choose another.");
    }
}

// True exactly when registerShortcut would stop at its agreement step: a key is chosen, the
// session is armed and hot keys are available.
bool AppDelegate::shortcutNeedsAgreement() const {
    return preferences_.hotkey != Shortcut::None && !locked_ && platform_.hotKeys.available() &&
           platform_.hotKeys.needsAgreement();
}

void AppDelegate::agreeToShortcut() {
    if (!shortcutNeedsAgreement()) {
        return;
    }
    platform_.hotKeys.agree();
    registerShortcut();
}

void AppDelegate::onShortcutPressed() {
    if (locked_ || !interactiveSession()) {
        return;
    }
    // A session on a break counts as well, so a press during smoko ends it rather than resuming
    // it. No panel click is checked here, since being unlocked is the condition.
    if (running_ || hasSession_) {
        stop();
    } else {
        activate(std::nullopt);
    }
}

} // namespace dorvo
