// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Workspace.h"

#include <map>
#include <memory>

namespace dorvo {

class DesktopWorkspace;
class ForegroundApp;

// The desktop's applications on a Wayland session. Running and installed apps and opening things are the
// desktop's (DesktopWorkspace: app units, and XWayland's windows, whose apps do run), but the app in front
// comes from the compositor alone: X11's active window knows only XWayland's apps. Where the compositor does
// not tell (`front` null or unavailable) no app is ever in front, and no activation is reported. Main thread
// only; handlers run on the main thread.
class WaylandWorkspace : public Workspace {
public:
    // Both must outlive this object.
    WaylandWorkspace(DesktopWorkspace& desktop, ForegroundApp* front);
    ~WaylandWorkspace() override;
    WaylandWorkspace(const WaylandWorkspace&) = delete;
    WaylandWorkspace& operator=(const WaylandWorkspace&) = delete;

    std::vector<RunningApp> runningApplications() const override;
    std::optional<RunningApp> frontmostApplication() const override;
    std::unique_ptr<Subscription> observeRunningApplications(std::function<void()> handler) override;
    std::unique_ptr<Subscription> observe(WorkspaceEvent event, std::function<void()> handler) override;
    std::optional<std::string> applicationPath(std::string_view bundleID) const override;
    std::optional<AppBundle> bundleAt(std::string_view path) const override;
    std::optional<std::string> applicationPathNamed(const std::vector<std::string>& names) const override;
    std::optional<std::string> applicationName(std::string_view path) const override;
    bool openURL(std::string_view url) override;
    bool openApplication(std::string_view path) override;

private:
    struct Activations {
        std::map<int, std::function<void()>> handlers;
        int next = 0;
    };

    DesktopWorkspace& desktop_;
    ForegroundApp* front_;
    // Shared with the subscriptions, which may outlive this object.
    std::shared_ptr<Activations> activations_ = std::make_shared<Activations>();
};

} // namespace dorvo
