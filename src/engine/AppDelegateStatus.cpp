// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/AppDelegate.h"
#include "settings/RosterCalendar.h"

#include <cmath>

namespace dorvo {

// Turns the engine's state into what the user sees: the status item, the summary and diagnostic
// texts, and the panel opening and closing. setEffective ends in refresh, so the status item
// follows each reconcile. The texts are worked out from current members when asked for. openPanel
// brings the state up to date before it shows the popover.
void AppDelegate::refresh() {
    pointerMechanism_ = platform_.accessibility.hasPointerMechanism();
    setTrusted(platform_.accessibility.isProcessTrusted());
    auto& ui = platform_.userInterface;
    // The pointer and permission values above are updated even when there is no status item to
    // draw.
    if (!ui.hasStatusItem()) {
        return;
    }
    StatusItemPresentation presentation;
    presentation.length = kStatusItemLength;
    presentation.running = running_;
    presentation.title = "";
    // A pointer-moving shift that cannot move the pointer says why rather than how often it nudges.
    const bool stillPointer = preferences_.mode != Mode::QuietKeepAwake && (!pointerMechanism_ || inputUnknown_);
    presentation.tooltip = running_ && !stillPointer ? "Dorvo's on the clock. • every " + std::to_string(interval_) + "s"
                                                     : statusText_;
    presentation.accessibilityLabel = running_ ? "Dorvo's on the clock." : "Dorvo's on smoko.";
    ui.updateStatusItem(presentation);
}

std::string AppDelegate::sessionSummary() const {
    if (locked_) {
        return "Activate Dorvo to allow this session. Locks and sleep end it.";
    }
    const std::string mode(preferences_.mode.stored());
    // With a deadline the countdown shows even while not running, for example during a break.
    if (!deadline_) {
        if (!running_) {
            return "Choose a shift, or let an app clock Dorvo in.";
        }
        if (preferences_.mode == Mode::QuietKeepAwake) {
            return mode + " • no cursor movement";
        }
        if (!platform_.accessibility.hasPointerMechanism()) {
            return mode + " • no cursor movement";
        }
        return mode + " • every " + std::to_string(interval_) + " seconds";
    }
    // Rounded up, so 89.2 seconds left reads "1m 30s" and zero appears only once the deadline is
    // reached.
    double remaining = std::ceil(secondsBetween(now(), *deadline_));
    // A deadline already past gives 0 instead of a negative time.
    auto seconds = remaining < 1 ? std::int64_t{0} : static_cast<std::int64_t>(remaining);
    // Minutes are not split into hours: 3725 seconds reads "62m 5s".
    return mode + " • " + std::to_string(seconds / 60) + "m " + std::to_string(seconds % 60) + "s remaining";
}

// The count of conditions is the one left by the last reconcile, without those suppressed by a
// stop.
std::string AppDelegate::diagnostics() const {
    return "Mode: " + std::string(preferences_.mode.stored()) + ". " + platform_.texts.sleepHoldsName + ": " +
           std::to_string(assertions_.count()) + ". Automatic conditions: " + std::to_string(currentTriggers_.size()) +
           ". " + nextRosterDescription();
}

std::string AppDelegate::nextRosterDescription() const {
    // The qualifier is needed: inside the class the plain name finds this method, which hides the
    // free function.
    return dorvo::nextRosterDescription(preferences_.rosters, calendar(), now(), platform_.localeFormat);
}

std::vector<ScreenInfo> AppDelegate::screens() const {
    return platform_.screens.screens();
}

bool AppDelegate::pointerPlaceKnown() const {
    return platform_.pointerEvents.tellsLocation();
}

void AppDelegate::openPanel() {
    auto& ui = platform_.userInterface;
    if (!ui.hasStatusItem()) {
        return;
    }
    // A second click on the status item closes the panel.
    if (ui.popoverShown()) {
        ui.closePopover();
        return;
    }
    refreshLoginState();
    // A pointer-moving shift that has lost its permission ends when the user looks. (Where nothing could move
    // the pointer at all, the shift works without it and goes on.)
    if (running_ && movesPointer() && !movementPermissionGranted()) {
        stop("Dorvo's on smoko — permission required");
    }
    // reconcile reaches refresh through setEffective on every path, so refresh is called directly
    // only while automation is not ready.
    if (automationReady_) {
        reconcile(now());
    } else {
        refresh();
    }
    // Shown last, because a reconcile that ends in pause() closes the popover.
    ui.showPopover();
    ui.activateIgnoringOtherApps();
}

void AppDelegate::popoverDidShow() {
    animator_->setVisible(true, running_);
}

void AppDelegate::popoverDidClose() {
    animator_->setVisible(false, running_);
    settingsNoticeSeen();
}

} // namespace dorvo
