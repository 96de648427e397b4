// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/SimWorkspace.h"

#include <algorithm>

namespace dorvo {

// Plays a desktop from memory: scripting calls edit the running list, the frontmost app and the
// installed bundles, and observers hear of launches, quits and activations. State is changed
// before the notification, so a handler that queries the workspace sees the result. Running apps
// and installed bundles are independent: launching needs no bundle, and opening an application
// only records its path.
std::unique_ptr<Subscription> SimWorkspace::observeRunningApplications(std::function<void()> handler) {
    return runningObservers_.subscribe(std::move(handler));
}

std::unique_ptr<Subscription> SimWorkspace::observe(WorkspaceEvent event, std::function<void()> handler) {
    return observers(event).subscribe(std::move(handler));
}

Observers<>& SimWorkspace::observers(WorkspaceEvent event) {
    switch (event) {
    case WorkspaceEvent::DidLaunchApplication:
        return launched_;
    case WorkspaceEvent::DidTerminateApplication:
        return terminated_;
    case WorkspaceEvent::DidActivateApplication:
        return activated_;
    }
    return launched_;
}

int SimWorkspace::observerCount(WorkspaceEvent event) const {
    // The cast lets this const method share the event-to-list mapping; only the count is read
    // through it.
    return static_cast<int>(const_cast<SimWorkspace*>(this)->observers(event).count());
}

std::optional<std::string> SimWorkspace::applicationPath(std::string_view bundleID) const {
    // The map is ordered by path, so when two bundles share an identifier the one with the lesser
    // path is returned.
    for (const auto& [path, bundle] : bundles_) {
        if (bundle.bundleID && *bundle.bundleID == bundleID) {
            return path;
        }
    }
    return std::nullopt;
}

std::optional<AppBundle> SimWorkspace::bundleAt(std::string_view path) const {
    auto found = bundles_.find(path);
    if (found == bundles_.end()) {
        return std::nullopt;
    }
    return found->second;
}

bool SimWorkspace::openURL(std::string_view url) {
    // A failed open leaves no record, so the recorded list holds successes only.
    if (openFails_) {
        return false;
    }
    openedURLs_.emplace_back(url);
    return true;
}

bool SimWorkspace::openApplication(std::string_view path) {
    if (openFails_) {
        return false;
    }
    openedApplications_.emplace_back(path);
    return true;
}

void SimWorkspace::launchApp(std::string bundleID, std::string name) {
    launchApp(RunningApp{std::move(bundleID), std::move(name)});
}

void SimWorkspace::launchApp(RunningApp app) {
    running_.push_back(std::move(app));
    runningObservers_.notify();
    launched_.notify();
}

void SimWorkspace::quitApp(std::string_view bundleID) {
    auto found = std::find_if(running_.begin(), running_.end(),
                              [&](const RunningApp& app) { return app.bundleID && *app.bundleID == bundleID; });
    if (found == running_.end()) {
        return;
    }
    running_.erase(found);
    // The frontmost app is a separate copy, so erasing the list entry does not clear it.
    if (frontmost_ && frontmost_->bundleID && *frontmost_->bundleID == bundleID) {
        frontmost_.reset();
    }
    runningObservers_.notify();
    terminated_.notify();
}

void SimWorkspace::activateApp(std::string_view bundleID) {
    auto found = std::find_if(running_.begin(), running_.end(),
                              [&](const RunningApp& app) { return app.bundleID && *app.bundleID == bundleID; });
    // An app outside the running list comes to the front with just its identifier, and is not
    // added to that list.
    frontmost_ = found != running_.end() ? *found : RunningApp{std::string(bundleID), {}};
    activated_.notify();
}

void SimWorkspace::installApp(std::string path, AppBundle bundle) {
    // Installing at an occupied path replaces the bundle there.
    bundles_[std::move(path)] = std::move(bundle);
}

void SimWorkspace::uninstallApp(std::string_view path) {
    auto found = bundles_.find(path);
    if (found != bundles_.end()) {
        bundles_.erase(found);
    }
}

} // namespace dorvo
