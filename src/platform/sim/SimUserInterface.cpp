// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/SimUserInterface.h"

namespace dorvo {

// Plays the application's life and the user's part in it synchronously: `run` calls the launch,
// test and termination blocks in turn and then returns. Other calls record what was asked and
// answer from queues filled beforehand. State flags are set before a callback is called, so
// callbacks may call back into this object, and stored callbacks are copied first because they may
// be replaced while running.
void SimUserInterface::run(std::function<void()> didFinishLaunching, std::function<void()> willTerminate) {
    ++runs_;
    inRun_ = true;
    // Reset so that a second `run` can terminate again.
    terminated_ = false;
    willTerminate_ = std::move(willTerminate);
    if (didFinishLaunching) {
        didFinishLaunching();
    }
    // Runs even if the launch block has already called `terminate`.
    if (whileRunning_) {
        whileRunning_();
    }
    if (!terminated_) {
        terminate();
    }
    inRun_ = false;
    // Drops the block along with whatever it captured; a later `terminate` has nothing to call.
    willTerminate_ = nullptr;
}

void SimUserInterface::terminate() {
    if (terminated_) {
        return;
    }
    // Set before the block runs, so a `terminate` from inside it returns at once. Outside `run`
    // only this flag changes.
    terminated_ = true;
    if (inRun_ && willTerminate_) {
        // A copy: the block may drop the last owner of whatever holds it.
        std::function<void()> block = willTerminate_;
        block();
    }
}

void SimUserInterface::createStatusItem(double length, std::function<void()> action) {
    statusItem_ = true;
    statusItemLength_ = length;
    statusItemAction_ = std::move(action);
}

void SimUserInterface::updateStatusItem(const StatusItemPresentation& presentation) {
    // An update before the item is created is dropped and not counted.
    if (!statusItem_) {
        return;
    }
    ++statusItemUpdates_;
    statusItemLength_ = presentation.length;
    presentation_ = presentation;
}

void SimUserInterface::setupPopover(double width, double height, std::function<void()> didShow,
                                    std::function<void()> didClose) {
    popoverWidth_ = width;
    popoverHeight_ = height;
    didShow_ = std::move(didShow);
    didClose_ = std::move(didClose);
}

void SimUserInterface::showPopover() {
    if (popoverShown_) {
        return;
    }
    // Set first, so a `showPopover` from `didShow` does nothing, while a `closePopover` from there
    // does close it.
    popoverShown_ = true;
    ++popoverShows_;
    if (didShow_) {
        std::function<void()> block = didShow_;
        block();
    }
}

void SimUserInterface::closePopover() {
    if (!popoverShown_) {
        return;
    }
    popoverShown_ = false;
    ++popoverCloses_;
    if (didClose_) {
        std::function<void()> block = didClose_;
        block();
    }
}

void SimUserInterface::showSettingsWindow() {
    settingsExists_ = true;
    settingsVisible_ = true;
    ++settingsShows_;
}

AlertResponse SimUserInterface::runAlert(const AlertRequest& request) {
    alerts_.push_back(request);
    if (!alertResponses_.empty()) {
        AlertResponse response = alertResponses_.front();
        alertResponses_.pop_front();
        return response;
    }
    // The answer is 1000 plus the index of the button: three buttons give 1002, one gives 1000,
    // and an empty list also gives 1000.
    int last = request.buttons.empty() ? 0 : static_cast<int>(request.buttons.size()) - 1;
    return AlertResponse{1000 + last, false};
}

std::optional<std::string> SimUserInterface::runOpenPanel(const OpenPanelRequest& request) {
    openPanels_.push_back(request);
    // The request is recorded even when no answer is queued. A queued empty answer also cancels,
    // but uses up its place in the queue.
    if (openAnswers_.empty()) {
        return std::nullopt;
    }
    std::optional<std::string> answer = std::move(openAnswers_.front());
    openAnswers_.pop_front();
    return answer;
}

std::optional<std::string> SimUserInterface::runSavePanel(const SavePanelRequest& request) {
    savePanels_.push_back(request);
    if (saveAnswers_.empty()) {
        return std::nullopt;
    }
    std::optional<std::string> answer = std::move(saveAnswers_.front());
    saveAnswers_.pop_front();
    return answer;
}

void SimUserInterface::clickIn(EventWindow window) {
    currentEvent_ = InputEvent{InputEventType::LeftMouseDown, clock_.uptime(), window};
}

void SimUserInterface::clickStatusItem() {
    // Set before the action runs, so the action can read this click through `currentEvent`. It is
    // set even when there is no status item.
    currentEvent_ = InputEvent{InputEventType::LeftMouseDown, clock_.uptime(), EventWindow::Other};
    if (statusItem_ && statusItemAction_) {
        std::function<void()> action = statusItemAction_;
        action();
    }
}

} // namespace dorvo
