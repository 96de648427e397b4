// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Subscription.h"
#include "platform/Workspace.h"

#include <map>
#include <string>
#include <vector>

namespace dorvo {

// A scripted desktop: apps that launch, quit and come to the front, installed app bundles, and a record of
// what was opened. Launching, quitting and activating notify at once, as the desktop would on the main thread.
class SimWorkspace : public Workspace {
public:
    std::vector<RunningApp> runningApplications() const override { return running_; }
    std::optional<RunningApp> frontmostApplication() const override { return frontmost_; }
    std::unique_ptr<Subscription> observeRunningApplications(std::function<void()> handler) override;
    std::unique_ptr<Subscription> observe(WorkspaceEvent event, std::function<void()> handler) override;
    std::optional<std::string> applicationPath(std::string_view bundleID) const override;
    std::optional<AppBundle> bundleAt(std::string_view path) const override;
    bool openURL(std::string_view url) override;
    bool openApplication(std::string_view path) override;

    // Scripting the running apps. Launch appends to the list and notifies the list change, then the launch.
    void launchApp(std::string bundleID, std::string name = {});
    void launchApp(RunningApp app);
    // Quits the first running app with this identifier (no-op when none); it stops being frontmost.
    void quitApp(std::string_view bundleID);
    // Brings a running app to the front (or any app, if it is not in the list) and notifies the activation.
    void activateApp(std::string_view bundleID);
    // Sets the frontmost app without any notification (absent: no app in front).
    void setFrontmostForTesting(std::optional<RunningApp> app) { frontmost_ = std::move(app); }

    // Installed bundles: `path` holds a bundle; when it has an identifier, the desktop locates the app by it.
    void installApp(std::string path, AppBundle bundle);
    void uninstallApp(std::string_view path);
    // Makes `openURL` and `openApplication` report failure.
    void setOpenFails(bool fails) { openFails_ = fails; }

    const std::vector<std::string>& openedURLs() const { return openedURLs_; }
    const std::vector<std::string>& openedApplications() const { return openedApplications_; }
    int observerCount(WorkspaceEvent event) const;
    int runningApplicationsObserverCount() const { return static_cast<int>(runningObservers_.count()); }

private:
    Observers<>& observers(WorkspaceEvent event);

    std::vector<RunningApp> running_;
    std::optional<RunningApp> frontmost_;
    std::map<std::string, AppBundle, std::less<>> bundles_;
    std::vector<std::string> openedURLs_;
    std::vector<std::string> openedApplications_;
    bool openFails_ = false;
    Observers<> runningObservers_;
    Observers<> launched_;
    Observers<> terminated_;
    Observers<> activated_;
};

} // namespace dorvo
