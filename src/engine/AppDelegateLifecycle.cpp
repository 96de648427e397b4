// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/AppDelegate.h"
#include "settings/SettingsStore.h"

#include <utility>

namespace dorvo {

namespace {

constexpr double kPopoverWidth = 400;
constexpr double kPopoverHeight = 660;
constexpr double kStartupSuggestionDelay = 0.7;
constexpr const char* kChangesReplacedNote =
    "Settings loaded; they replace the changes made while the file couldn't be read.";

} // namespace

std::shared_ptr<AppDelegate> AppDelegate::create(Platform& platform) {
    auto controller = std::make_shared<AppDelegate>(Token{}, platform);
    // A hold the system dropped (its service restarted) is taken again, by the same or another mechanism, at
    // the next reconcile; if none holds, that reconcile shows the failure instead of a working shift.
    controller->assertions_.setLostHandler([weak = controller->weakSelf()] {
        if (auto self = weak.lock()) {
            self->requestReconcile();
        }
    });
    // The system answered a pending hold: the shift shows as working once it holds, or shows the refusal.
    controller->assertions_.setAnswerHandler([weak = controller->weakSelf()] {
        if (auto self = weak.lock()) {
            self->reconcile(self->now());
        }
    });
    return controller;
}

// Only these values come from storage here; `shift` waits for launching. Nothing is written.
AppDelegate::AppDelegate(Token, Platform& platform)
    : platform_(platform), settingsLoaded_(platform.defaults.loaded()),
      interval_(SettingsStore::loadInterval(platform.defaults)),
      distance_(SettingsStore::loadDistance(platform.defaults)),
      appearance_(SettingsStore::loadAppearance(platform.defaults)),
      animator_(DorvoAnimator::create(platform.runLoop, platform.clock, platform.motionPreference)),
      preferences_(SettingsStore::loadPreferences(platform.defaults)),
      profiles_(SettingsStore::loadProfiles(platform.defaults)), exactEnd_(addSeconds(platform.clock.now(), 3600)),
      loginStatus_(platform.texts.loginNeedsNewerSystem),
      startupTipDismissed_(SettingsStore::loadStartupTipDismissed(platform.defaults)),
      assertions_(platform.powerManagement), mover_(platform), fileCalls_(SettingsSafety::PosixFileCalls::system()) {}

AppDelegate::~AppDelegate() {
    for (const auto& timer : {timer_, shiftTimer_, automationTimer_}) {
        if (timer) {
            timer->invalidate();
        }
    }
    if (pendingReconcile_) {
        pendingReconcile_->cancel();
    }
    if (startupSuggestion_) {
        startupSuggestion_->cancel();
    }
}

void AppDelegate::applicationDidFinishLaunching() {
    launched_ = true;
    // The stored shift length, through the property so that it is written back. While the store could
    // not read the user's values the length stays 0 and nothing is written; it comes with the reload.
    if (settingsLoaded_) {
        setShift(SettingsStore::loadShift(platform_.defaults));
    }

    // Status item and popover.
    auto weak = weakSelf();
    platform_.userInterface.createStatusItem(kStatusItemLength, [weak] {
        if (auto self = weak.lock()) {
            self->openPanel();
        }
    });
    platform_.userInterface.setupPopover(
        kPopoverWidth, kPopoverHeight,
        [weak] {
            if (auto self = weak.lock()) {
                self->popoverDidShow();
            }
        },
        [weak] {
            if (auto self = weak.lock()) {
                self->popoverDidClose();
            }
        });

    // Appearance.
    applyAppearance();

    // Sleep and lock disarm the session for the rest of the run; nothing observes waking.
    for (auto event : {SystemEvent::WillSleep, SystemEvent::ScreensDidSleep, SystemEvent::SessionDidResignActive,
                       SystemEvent::ScreenIsLocked}) {
        sleepObservers_.push_back(platform_.systemEvents.observe(event, [weak] {
            if (auto self = weak.lock()) {
                self->pause();
            }
        }));
    }

    // The permission may change while Dorvo runs (the desktop's consent dialog is answered, the desktop ends
    // its grant): the status follows at once instead of at the next automation tick.
    accessibilityObservation_ = platform_.accessibility.observeChanges([weak] {
        if (auto self = weak.lock()) {
            self->accessibilityChanged();
        }
    });
    // The desktop's shortcut service may still be asked at launch whether there is one and whether the user
    // agreed earlier: the shortcut follows its answers.
    hotKeysObservation_ = platform_.hotKeys.observeChanges([weak] {
        if (auto self = weak.lock()) {
            self->hotKeysChanged();
        }
    });

    // The system may not have said yet whether this session is in front (its answer comes after launch): once it
    // does, the session is judged at once rather than at the next automation tick.
    consoleSessionUnknown_ = platform_.consoleSession.stateUnknown();
    consoleSessionObservation_ = platform_.consoleSession.observeChanges([weak] {
        if (auto self = weak.lock()) {
            const bool unknown = self->platform_.consoleSession.stateUnknown();
            const bool nowKnown = self->consoleSessionUnknown_ && !unknown;
            self->consoleSessionUnknown_ = unknown;
            if (nowKnown) {
                self->requestReconcile();
            }
        }
    });

    // 5-6.
    refresh();
    setupSessionMonitoring();

    // The store's state: its values arriving after a failed read, a save that cannot be made.
    defaultsObservation_ = platform_.defaults.observeState([weak] {
        if (auto self = weak.lock()) {
            self->defaultsStateChanged();
        }
    });
    defaultsStateChanged();

    // The login suggestion, a moment after launch.
    startupSuggestion_ = platform_.runLoop.after(kStartupSuggestionDelay, [weak] {
        if (auto self = weak.lock()) {
            self->startupSuggestion_.reset();
            self->showStartupSuggestion();
        }
    });
}

void AppDelegate::setupSessionMonitoring() {
    automationReady_ = true;
    registerShortcut();
    if (platform_.loginItems.available()) {
        setLaunchAtLoginValue(platform_.loginItems.status() == LoginItemStatus::Enabled);
        setLoginStatus("Login launch opens Dorvo only. Activate him in his panel to arm this session.");
    }
    updateMonitoring();
    reconcile(now());
}

void AppDelegate::applicationWillTerminate() {
    for (const auto& timer : {timer_, shiftTimer_, automationTimer_}) {
        if (timer) {
            timer->invalidate();
        }
    }
    inputWatch_.reset();
    accessibilityObservation_.reset();
    hotKeysObservation_.reset();
    if (pendingReconcile_) {
        pendingReconcile_->cancel();
    }
    assertions_.release();
    animator_->cancel();
}

void AppDelegate::accessibilityChanged() {
    // The permission line and the status item follow now; the decision follows with the next coalesced
    // reconcile, so that a burst of changes (a dialog opening, then answered) decides once.
    refresh();
    requestReconcile();
}

void AppDelegate::defaultsStateChanged() {
    if (!settingsLoaded_ && platform_.defaults.loaded()) {
        settingsLoaded_ = true;
        reloadSettings();
        // What the file holds wins over the changes made while it could not be read; the user is told so.
        const bool replaced = std::exchange(unsavedChanges_, false);
        std::string loadedNote = replaced ? kChangesReplacedNote : "Settings loaded.";
        const bool saved = platform_.defaults.saveProblem().empty();
        if (!shownSaveProblem_.empty() && saved) {
            if (settingsMessage_ == shownSaveProblem_ || replaced) {
                setSettingsMessage(loadedNote);
            }
            shownSaveProblem_.clear();
        }
        if (saved) {
            setSettingsNotice(replaced ? std::move(loadedNote) : std::string(), false);
        }
    }
    std::string problem = platform_.defaults.saveProblem();
    if (!problem.empty()) {
        setSettingsNotice(problem, true);
        if (problem != shownSaveProblem_) {
            shownSaveProblem_ = problem;
            setSettingsMessage(std::move(problem));
        }
    } else {
        if (settingsNoticeOffersRetry_) {
            setSettingsNotice({}, false);
        }
        if (!shownSaveProblem_.empty()) {
            if (settingsMessage_ == shownSaveProblem_) {
                setSettingsMessage("Settings saved.");
            }
            shownSaveProblem_.clear();
        }
    }
}

bool AppDelegate::mayWriteSettings() {
    if (!settingsLoaded_) {
        unsavedChanges_ = true;
    }
    return settingsLoaded_;
}

void AppDelegate::setSettingsNotice(std::string value, bool offersRetry) {
    if (value == settingsNotice_ && offersRetry == settingsNoticeOffersRetry_) {
        return;
    }
    settingsNotice_ = std::move(value);
    settingsNoticeOffersRetry_ = offersRetry;
    notify(ObservableProperty::SettingsNotice);
}

void AppDelegate::retrySettings() {
    platform_.defaults.tryAgain();
}

void AppDelegate::settingsNoticeSeen() {
    // A note that the file's settings replaced the changes stays until the user has had it in front of them.
    if (!settingsNoticeOffersRetry_) {
        setSettingsNotice({}, false);
    }
}

// Everything the controller holds from the store, read again now that the store has the user's values. They
// replace what was set meanwhile (none of it was written); the engine follows as after a change.
void AppDelegate::reloadSettings() {
    interval_ = SettingsStore::loadInterval(platform_.defaults);
    distance_ = SettingsStore::loadDistance(platform_.defaults);
    appearance_ = SettingsStore::loadAppearance(platform_.defaults);
    preferences_ = SettingsStore::loadPreferences(platform_.defaults);
    profiles_ = SettingsStore::loadProfiles(platform_.defaults);
    startupTipDismissed_ = SettingsStore::loadStartupTipDismissed(platform_.defaults);
    for (auto property : {ObservableProperty::Interval, ObservableProperty::Distance, ObservableProperty::Appearance,
                          ObservableProperty::Profiles, ObservableProperty::StartupTipDismissed}) {
        notify(property);
    }
    applyAppearance();
    if (launched_) {
        // As at launch: read, clamped, and written back through the property.
        setShift(SettingsStore::loadShift(platform_.defaults));
    }
    if (running_ && preferences_.mode != Mode::QuietKeepAwake) {
        schedule();
    }
    refresh();
    if (automationReady_) {
        if (configuredHotkey_ != preferences_.hotkey) {
            registerShortcut();
        }
        updateMonitoring();
        reconcile(now());
    }
    notify(ObservableProperty::Preferences);
}

// Observable properties with their change handling.

void AppDelegate::setInterval(std::int64_t value) {
    interval_ = value;
    if (mayWriteSettings()) {
        platform_.defaults.setInteger(SettingsStore::kIntervalKey, value);
    }
    if (running_ && preferences_.mode != Mode::QuietKeepAwake) {
        schedule();
    }
    refresh();
    notify(ObservableProperty::Interval);
}

void AppDelegate::setDistance(std::int64_t value) {
    distance_ = value;
    if (mayWriteSettings()) {
        platform_.defaults.setInteger(SettingsStore::kDistanceKey, value);
    }
    notify(ObservableProperty::Distance);
}

void AppDelegate::setShift(std::int64_t value) {
    shift_ = value;
    if (mayWriteSettings()) {
        platform_.defaults.setInteger(SettingsStore::kShiftKey, value);
    }
    if (hasSession_) {
        scheduleShift();
    }
    notify(ObservableProperty::Shift);
}

void AppDelegate::setAppearance(Choice<AppAppearance> value) {
    appearance_ = std::move(value);
    if (mayWriteSettings()) {
        SettingsStore::storeAppearance(platform_.defaults, appearance_);
    }
    applyAppearance();
    notify(ObservableProperty::Appearance);
}

void AppDelegate::setPreferences(Preferences value) {
    preferences_ = std::move(value);
    settingsChanged();
    notify(ObservableProperty::Preferences);
}

void AppDelegate::setProfiles(std::vector<Profile> value) {
    profiles_ = std::move(value);
    if (mayWriteSettings()) {
        SettingsStore::persistProfiles(platform_.defaults, profiles_, platform_.clock.now());
    }
    notify(ObservableProperty::Profiles);
}

void AppDelegate::setStartupTipDismissed(bool value) {
    startupTipDismissed_ = value;
    if (mayWriteSettings()) {
        platform_.defaults.setBool(SettingsStore::kStartupTipDismissedKey, value);
    }
    notify(ObservableProperty::StartupTipDismissed);
}

void AppDelegate::setExactEnd(Date value) {
    exactEnd_ = value;
    notify(ObservableProperty::ExactEnd);
}

void AppDelegate::setSettingsMessage(std::string value) {
    settingsMessage_ = std::move(value);
    notify(ObservableProperty::SettingsMessage);
}

void AppDelegate::setRunning(bool value) {
    running_ = value;
    notify(ObservableProperty::Running);
}

void AppDelegate::setStatusText(std::string value) {
    statusText_ = std::move(value);
    notify(ObservableProperty::StatusText);
}

void AppDelegate::setTrusted(bool value) {
    trusted_ = value;
    notify(ObservableProperty::Trusted);
}

void AppDelegate::setShortcutStatus(std::string value) {
    shortcutStatus_ = std::move(value);
    notify(ObservableProperty::ShortcutStatus);
}

void AppDelegate::setLoginStatus(std::string value) {
    loginStatus_ = std::move(value);
    notify(ObservableProperty::LoginStatus);
}

void AppDelegate::setLaunchAtLoginValue(bool value) {
    launchAtLogin_ = value;
    notify(ObservableProperty::LaunchAtLogin);
}

void AppDelegate::setHasSession(bool value) {
    hasSession_ = value;
    notify(ObservableProperty::HasSession);
}

void AppDelegate::setDeadline(std::optional<Date> value) {
    deadline_ = value;
    notify(ObservableProperty::Deadline);
}

void AppDelegate::setSnoozeUntil(std::optional<Date> value) {
    snoozeUntil_ = value;
    notify(ObservableProperty::SnoozeUntil);
}

void AppDelegate::setLocked(bool value) {
    locked_ = value;
    notify(ObservableProperty::Locked);
}

void AppDelegate::setFileCallsForTesting(SettingsSafety::PosixFileCalls calls) {
    fileCalls_ = std::move(calls);
}

} // namespace dorvo
