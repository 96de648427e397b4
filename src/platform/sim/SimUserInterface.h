// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/UserInterface.h"
#include "platform/sim/SimClock.h"

#include <deque>
#include <vector>

namespace dorvo {

// A scripted application object. It records what the program asked of it (policy, activation, appearance,
// status item, popover, settings window, alerts and panels) and answers alerts and panels as the test queued
// them; without a queued answer an alert answers with its last button (the "Cancel" or "Not now") unticked and
// a panel is cancelled. The current event is whatever the test set; the application is active at first.
class SimUserInterface : public UserInterface {
public:
    explicit SimUserInterface(const SimClock& clock) : clock_(clock) {}

    void removeArgumentDomain() override { ++argumentDomainRemovals_; }
    void setAccessoryPolicy() override { accessoryPolicy_ = true; }
    // Calls `didFinishLaunching`, then the test's while-running block, then `willTerminate` (unless
    // `terminate` already did), and returns.
    void run(std::function<void()> didFinishLaunching, std::function<void()> willTerminate) override;
    void terminate() override;
    bool isActive() const override { return active_; }
    void activateIgnoringOtherApps() override {
        ++activations_;
        active_ = true;
    }
    std::optional<InputEvent> currentEvent() const override { return currentEvent_; }
    void setAppearance(AppAppearance appearance) override { appearance_ = appearance; }

    void createStatusItem(double length, std::function<void()> action) override;
    bool hasStatusItem() const override { return statusItem_; }
    void updateStatusItem(const StatusItemPresentation& presentation) override;

    void setupPopover(double width, double height, std::function<void()> didShow,
                      std::function<void()> didClose) override;
    bool popoverShown() const override { return popoverShown_; }
    void showPopover() override;
    void closePopover() override;

    bool settingsWindowExists() const override { return settingsExists_; }
    bool settingsWindowVisible() const override { return settingsVisible_; }
    void showSettingsWindow() override;
    void hideSettingsWindow() override { settingsVisible_ = false; }
    void showSettingsPage(SettingsPage page) override {
        showSettingsWindow();
        shownPage_ = page;
    }

    AlertResponse runAlert(const AlertRequest& request) override;
    std::optional<std::string> runOpenPanel(const OpenPanelRequest& request) override;
    std::optional<std::string> runSavePanel(const SavePanelRequest& request) override;

    // Scripting.
    void setActive(bool active) { active_ = active; }
    void setCurrentEvent(std::optional<InputEvent> event) { currentEvent_ = event; }
    // A left click happening now (timestamp: the current uptime) in `window`; it stays the current event.
    void clickIn(EventWindow window);
    // The user clicks the status item: a click in no window of ours, then the item's action.
    void clickStatusItem();
    // The user clicks outside the transient popover, which closes it.
    void clickOutsidePopover() { closePopover(); }
    void queueAlertResponse(AlertResponse response) { alertResponses_.push_back(response); }
    void queueOpenPanelAnswer(std::optional<std::string> path) { openAnswers_.push_back(std::move(path)); }
    void queueSavePanelAnswer(std::optional<std::string> path) { saveAnswers_.push_back(std::move(path)); }
    // Runs inside `run`, between launching and termination.
    void setWhileRunningForTesting(std::function<void()> block) { whileRunning_ = std::move(block); }

    // Records.
    int argumentDomainRemovals() const { return argumentDomainRemovals_; }
    bool accessoryPolicy() const { return accessoryPolicy_; }
    int activations() const { return activations_; }
    std::optional<AppAppearance> appearance() const { return appearance_; }
    std::optional<StatusItemPresentation> statusItemPresentation() const { return presentation_; }
    double statusItemLength() const { return statusItemLength_; }
    int statusItemUpdates() const { return statusItemUpdates_; }
    double popoverWidth() const { return popoverWidth_; }
    double popoverHeight() const { return popoverHeight_; }
    int popoverShows() const { return popoverShows_; }
    int popoverCloses() const { return popoverCloses_; }
    int settingsWindowShows() const { return settingsShows_; }
    // The page the settings window was last asked to show; absent when none was asked for.
    std::optional<SettingsPage> shownSettingsPage() const { return shownPage_; }
    const std::vector<AlertRequest>& alerts() const { return alerts_; }
    const std::vector<OpenPanelRequest>& openPanels() const { return openPanels_; }
    const std::vector<SavePanelRequest>& savePanels() const { return savePanels_; }
    bool terminated() const { return terminated_; }
    int runs() const { return runs_; }

private:
    const SimClock& clock_;
    int argumentDomainRemovals_ = 0;
    bool accessoryPolicy_ = false;
    bool active_ = true;
    int activations_ = 0;
    std::optional<InputEvent> currentEvent_;
    std::optional<AppAppearance> appearance_;

    bool statusItem_ = false;
    double statusItemLength_ = 0;
    std::function<void()> statusItemAction_;
    std::optional<StatusItemPresentation> presentation_;
    int statusItemUpdates_ = 0;

    double popoverWidth_ = 0;
    double popoverHeight_ = 0;
    std::function<void()> didShow_;
    std::function<void()> didClose_;
    bool popoverShown_ = false;
    int popoverShows_ = 0;
    int popoverCloses_ = 0;

    bool settingsExists_ = false;
    bool settingsVisible_ = false;
    int settingsShows_ = 0;
    std::optional<SettingsPage> shownPage_;

    std::vector<AlertRequest> alerts_;
    std::deque<AlertResponse> alertResponses_;
    std::vector<OpenPanelRequest> openPanels_;
    std::deque<std::optional<std::string>> openAnswers_;
    std::vector<SavePanelRequest> savePanels_;
    std::deque<std::optional<std::string>> saveAnswers_;

    std::function<void()> whileRunning_;
    std::function<void()> willTerminate_;
    bool inRun_ = false;
    bool terminated_ = false;
    int runs_ = 0;
};

} // namespace dorvo
