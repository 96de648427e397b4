// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/AwakeAssertions.h"
#include "engine/EngineEnvironment.h"
#include "engine/GlobalShortcut.h"
#include "engine/Movement.h"
#include "engine/PropertyNotifier.h"
#include "engine/ScriptedControl.h"
#include "mascot/DorvoAnimator.h"
#include "platform/Platform.h"
#include "settings/Calendar.h"
#include "settings/Preferences.h"
#include "settings/PrivateFile.h"
#include "settings/Profile.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace dorvo {

// The one application controller. It owns every piece of mutable state of the running program: the
// settings in memory, the session model (armed or not, the session, whether it works now), the timers
// and observers, the sleep assertion, the hot key and the mascot animator. Every decision about
// whether the computer is kept awake ends in reconcile(now).
//
// Observable properties have a getter and a setter; every assignment runs the property's change
// handling, whether or not the value changed, and then tells subscribers the property's name.
//
// Lives in a std::shared_ptr (create()); every timer, delayed block and observer holds it weakly and
// does nothing once it is gone. Main thread only.
class AppDelegate : public std::enable_shared_from_this<AppDelegate> {
public:
    // Constructs the controller, loading the settings from the platform's defaults. Writes nothing,
    // starts no timer, observes nothing. Until the defaults have the user's values (Defaults::loaded) the
    // controller writes nothing to them; once they have, it reloads every setting it holds.
    static std::shared_ptr<AppDelegate> create(Platform& platform);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // Lifecycle.
    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    void setupSessionMonitoring();

    // Observation. The handler is told which observable property was assigned.
    std::unique_ptr<Subscription> subscribe(PropertyNotifier::Handler handler) {
        return notifier_.subscribe(std::move(handler));
    }

    // Observable properties.
    bool running() const { return running_; }
    const std::string& statusText() const { return statusText_; }
    bool trusted() const { return trusted_; }
    // Whether anything on this desktop can move the pointer at all (false: no permission could help, and a
    // pointer-moving shift keeps the system awake without moving it). Brought up to date with `trusted`.
    bool pointerMechanism() const { return pointerMechanism_; }
    std::int64_t interval() const { return interval_; }
    void setInterval(std::int64_t value);
    std::int64_t distance() const { return distance_; }
    void setDistance(std::int64_t value);
    const Choice<AppAppearance>& appearance() const { return appearance_; }
    void setAppearance(Choice<AppAppearance> value);
    const Preferences& preferences() const { return preferences_; }
    void setPreferences(Preferences value);
    const std::vector<Profile>& profiles() const { return profiles_; }
    void setProfiles(std::vector<Profile> value);
    Date exactEnd() const { return exactEnd_; }
    void setExactEnd(Date value);
    const std::string& settingsMessage() const { return settingsMessage_; }
    void setSettingsMessage(std::string value);
    // What the panel and the settings window say about the settings file, in one sentence: why it could not be
    // read (then nothing is saved and changes stay in memory) or saved, or that what it held replaced the
    // changes made while it could not be read; empty otherwise. Set from the store's state.
    const std::string& settingsNotice() const { return settingsNotice_; }
    // Whether the notice is a failure that "Try again" (retrySettings) may end.
    bool settingsNoticeOffersRetry() const { return settingsNoticeOffersRetry_; }
    // "Try again": the store reads the file (or makes the failed save) again now.
    void retrySettings();
    // The panel or the settings window that showed the notice was closed: a note that is no failure goes.
    void settingsNoticeSeen();
    const std::string& shortcutStatus() const { return shortcutStatus_; }
    // Whether the chosen shortcut waits for the user's yes before it is written into the desktop's settings;
    // agreeToShortcut() gives it (the settings' button) and sets the shortcut up.
    bool shortcutNeedsAgreement() const;
    void agreeToShortcut();
    const std::string& loginStatus() const { return loginStatus_; }
    bool launchAtLogin() const { return launchAtLogin_; }
    // Whether Dorvo's own switch (the Power & login page) is the login setting: the system has no page of its own.
    bool loginSettingsAreHere() const;
    bool startupTipDismissed() const { return startupTipDismissed_; }
    void setStartupTipDismissed(bool value);
    bool hasSession() const { return hasSession_; }
    std::optional<Date> deadline() const { return deadline_; }
    std::optional<Date> snoozeUntil() const { return snoozeUntil_; }
    bool locked() const { return locked_; }
    std::int64_t shift() const { return shift_; }
    void setShift(std::int64_t value);

    // Read-only state the views and diagnostics show.
    DorvoAnimator& animator() { return *animator_; }
    const AwakeAssertions& assertions() const { return assertions_; }
    bool manualSession() const { return manualSession_; }
    bool autoSession() const { return autoSession_; }
    const std::set<std::string>& suppressed() const { return suppressed_; }
    const std::set<std::string>& currentTriggers() const { return currentTriggers_; }
    const std::string& monitorConfiguration() const { return monitorConfiguration_; }
    bool automationReady() const { return automationReady_; }
    bool completionAppWasOpen() const { return completionAppWasOpen_; }
    const std::optional<Choice<Shortcut>>& configuredHotkey() const { return configuredHotkey_; }
    bool hasShortcut() const { return shortcut_ != nullptr; }
    bool startupSuggestionShown() const { return startupSuggestionShown_; }
    double lastAuthorizedInputTime() const { return lastAuthorizedInputTime_; }
    const PointerMover& mover() const { return mover_; }
    // The application object, for the views' own window actions (closing the popover, quitting).
    UserInterface& userInterface() { return platform_.userInterface; }
    // The sentences and names that belong to the platform (how it writes a shortcut, say), for the views.
    const PlatformTexts& texts() const { return platform_.texts; }
    // The user's date and time formats, for the views' date-and-time fields.
    const LocaleFormat& localeFormat() const { return platform_.localeFormat; }

    // Derived values.
    bool interactiveSession() const;
    bool movementPermissionGranted() const;
    // Whether the shift's mode moves the pointer and something on this desktop can move it.
    bool movesPointer() const;
    // Whether the event being handled now is a genuine click or key press in the panel or the
    // settings window. Accepting one records its time, so one event never authorises twice.
    bool panelInteraction();

    // Session and manual controls.
    void armFromPanel();
    void activateFromPanel(std::optional<Date> until);
    void activate(std::optional<Date> until);
    void toggleRunning();
    void stop(const std::string& message = "Dorvo's on smoko.");
    void pause();
    void snooze(std::int64_t minutes);
    // A control asked for by another program. Each does what the panel's own control does, but a request from
    // outside is no genuine click, so none arms the session: while it is disarmed nothing happens and this
    // returns false (the caller brings the panel up instead). The settings window opens either way. `minutes` is
    // the shift's length for Activate (none: the shift setting) and the break's for Smoko (none: 15).
    bool scriptedControl(ScriptedControl control, std::optional<std::int64_t> minutes = std::nullopt);
    void extendShift(std::int64_t minutes = 15);
    void scheduleShift();
    void schedule();
    // Ends the movement timer and the input watch that goes with it.
    void stopMovement();

    // The one decision point and its application.
    void reconcile(Date now);
    void setEffective(bool on, const std::string& reason);
    void requestReconcile();

    // Triggers and environment.
    EngineEnvironment environment() const;
    TriggerTokens triggerTokens(Date at) const;
    // The same, on an environment already read (reconcile reads it once per run).
    TriggerTokens triggerTokens(Date at, const EngineEnvironment& env) const;

    // Monitoring, movement and the hot key.
    void updateMonitoring();
    void wiggle();
    void registerShortcut();
    void hotKeysChanged();

    // Status.
    void refresh();
    std::string sessionSummary() const;
    std::string diagnostics() const;
    // "Next roster start: ..." or "No upcoming roster shifts.", from the rosters and the time now.
    std::string nextRosterDescription() const;
    // The connected displays in the desktop's order, as the display choices and movement count them.
    std::vector<ScreenInfo> screens() const;
    // Whether the desktop tells where the pointer is. Where it does not, the allowed display, the custom region
    // and the edge margin cannot apply, and the pointer is nudged back and forth wherever it is.
    bool pointerPlaceKnown() const;

    // Status item and popover.
    void openPanel();
    void popoverDidShow();
    void popoverDidClose();

    // Settings window: shown (made on first use) and hidden; it stays in memory between showings.
    void openSettings();
    void closeSettings();

    // Settings, profiles, export and app rules.
    void settingsChanged();
    void saveProfile(std::string_view name);
    void applyProfile(const Profile& profile);
    // Removes every profile with this id; the others keep their order.
    void deleteProfile(const Uuid& id);
    void exportSettings();
    void chooseRuleApp();
    void addChatGPTRule();
    void chooseCompletionApp();
    std::string completionAppName() const;

    // Login item, permission prompt, finish notification and appearance.
    void setLaunchAtLogin(bool enabled);
    void refreshLoginState();
    void showStartupSuggestion();
    void openLoginSettings();
    void showPermission();
    void sendFinishedNotification();
    void applyAppearance();

    // The private file writer's system calls; tests replace them to make one of them fail.
    void setFileCallsForTesting(SettingsSafety::PosixFileCalls calls);

    // Public only for std::make_shared; use create().
    struct Token {};
    AppDelegate(Token, Platform& platform);

private:
    // The status item's width in points.
    static constexpr double kStatusItemLength = 44;

    // Plain observable assignments: store the value, then notify.
    void setRunning(bool value);
    void setStatusText(std::string value);
    void setTrusted(bool value);
    void setShortcutStatus(std::string value);
    void setLoginStatus(std::string value);
    void setLaunchAtLoginValue(bool value);
    void setHasSession(bool value);
    void setDeadline(std::optional<Date> value);
    void setSnoozeUntil(std::optional<Date> value);
    void setLocked(bool value);
    void notify(ObservableProperty property) { notifier_.notify(property); }

    Date now() const { return platform_.clock.now(); }
    std::weak_ptr<AppDelegate> weakSelf() { return weak_from_this(); }
    const Calendar& calendar() const;
    void openLoginSettingsDestination();
    void rereadLoginState(bool onlyWhenChanged);
    void onShortcutPressed();
    // The shortcut status for the registration's verdict, given at once or later.
    void showShortcutVerdict(bool registered);
    // Follows the store: reloads once it has the user's values, shows why changes are not saved.
    void defaultsStateChanged();
    void reloadSettings();
    // Whether a change of a stored setting may be written now; if not, remembers that a change went unsaved.
    bool mayWriteSettings();
    void setSettingsNotice(std::string value, bool offersRetry);
    // Follows the permission and the pointer's mechanism when they change on their own.
    void accessibilityChanged();
    // Builds a new rule for `bundleID` and appends it to a copy of the preferences.
    void appendRule(std::string name, std::string bundleID);

    Platform& platform_;
    PropertyNotifier notifier_;
    // Whether the settings in memory came from the store; until then nothing is written to it.
    bool settingsLoaded_ = true;
    bool launched_ = false;
    // Whether a setting changed while the store could not read the user's values.
    bool unsavedChanges_ = false;
    // The store's save problem last shown in `settingsMessage`.
    std::string shownSaveProblem_;
    std::string settingsNotice_;
    bool settingsNoticeOffersRetry_ = false;
    std::unique_ptr<Subscription> defaultsObservation_;

    // Stored properties, in declaration order.
    bool running_ = false;
    std::string statusText_ = "Dorvo's on smoko.";
    bool trusted_ = false;
    bool pointerMechanism_ = true;
    std::int64_t interval_ = 30;
    std::int64_t distance_ = 1;
    Choice<AppAppearance> appearance_ = AppAppearance::System;
    std::shared_ptr<DorvoAnimator> animator_;
    Preferences preferences_;
    std::vector<Profile> profiles_;
    Date exactEnd_;
    std::string settingsMessage_;
    std::string shortcutStatus_;
    std::string loginStatus_;
    bool launchAtLogin_ = false;
    bool startupSuggestionShown_ = false;
    bool startupTipDismissed_ = false;
    bool hasSession_ = false;
    std::optional<Date> deadline_;
    std::optional<Date> snoozeUntil_;
    AwakeAssertions assertions_;
    std::unique_ptr<GlobalShortcut> shortcut_;
    std::shared_ptr<Timer> automationTimer_;
    std::unique_ptr<Subscription> workspaceObservation_;
    bool manualSession_ = false;
    bool autoSession_ = false;
    std::set<std::string> suppressed_;
    std::set<std::string> currentTriggers_;
    bool locked_ = true;
    double lastAuthorizedInputTime_ = -std::numeric_limits<double>::infinity();
    std::vector<std::unique_ptr<Subscription>> monitorObservers_;
    std::string monitorConfiguration_;
    std::shared_ptr<WorkItem> pendingReconcile_;
    bool completionAppWasOpen_ = false;
    std::optional<Choice<Shortcut>> configuredHotkey_; // absent until the first registration
    bool automationReady_ = false;
    std::int64_t shift_ = 0;
    std::shared_ptr<Timer> timer_;
    // The user's input is followed while the movement timer exists, and only then.
    std::unique_ptr<Subscription> inputWatch_;
    // Whether the last movement step found the user's input hidden by the session (the status says so).
    bool inputUnknown_ = false;
    std::shared_ptr<Timer> shiftTimer_;
    // The movement step's memory: `positive`, `movementPhase` and `lastInjection`.
    PointerMover mover_;

    // Launch-time sleep and lock observers; they last for the life of the controller.
    std::vector<std::unique_ptr<Subscription>> sleepObservers_;
    // The permission's own changes, followed for the life of the controller from launch on.
    std::unique_ptr<Subscription> accessibilityObservation_;
    std::unique_ptr<Subscription> hotKeysObservation_;
    // The console session's state turning known (the system's first answer after launch or a restart of its
    // service), and whether it was unknown when last seen.
    std::unique_ptr<Subscription> consoleSessionObservation_;
    bool consoleSessionUnknown_ = false;
    std::shared_ptr<WorkItem> startupSuggestion_;
    SettingsSafety::PosixFileCalls fileCalls_;
    mutable std::optional<Calendar> calendar_;
    mutable std::string calendarZone_;
};

} // namespace dorvo
