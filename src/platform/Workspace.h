// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Subscription.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvo {

// One running application as the desktop lists it.
struct RunningApp {
    // The app identifier (a bundle identifier, or on Linux the reverse-DNS desktop-entry ID); may be absent.
    std::optional<std::string> bundleID;
    // The name the desktop shows for it; may be empty.
    std::string name;
};

// What an installed application bundle (on Linux: a desktop entry) says about itself.
struct AppBundle {
    // The app identifier; may be absent.
    std::optional<std::string> bundleID;
    // The display name from the bundle's own description ("CFBundleDisplayName", a desktop entry's Name=),
    // absent when it has none.
    std::optional<std::string> displayName;
};

// Workspace notifications about applications.
enum class WorkspaceEvent {
    DidLaunchApplication,
    DidTerminateApplication,
    DidActivateApplication,
};

// The desktop's applications: which run, which is in front, where installed ones live, and opening things.
// Main thread only; every query answers synchronously from the current state, and every handler runs on
// the main thread.
class Workspace {
public:
    virtual ~Workspace() = default;

    // The running applications in the desktop's own order.
    virtual std::vector<RunningApp> runningApplications() const = 0;
    // The application in front; absent when there is none.
    virtual std::optional<RunningApp> frontmostApplication() const = 0;

    // Calls `handler` whenever the list of running applications changes (the running-applications observation).
    virtual std::unique_ptr<Subscription> observeRunningApplications(std::function<void()> handler) = 0;
    // Calls `handler` for every occurrence of `event`.
    virtual std::unique_ptr<Subscription> observe(WorkspaceEvent event, std::function<void()> handler) = 0;

    // The location (a file path) of the installed application with this identifier; absent when the desktop
    // knows no such app.
    virtual std::optional<std::string> applicationPath(std::string_view bundleID) const = 0;
    // The bundle at `path`; absent when the item is not an application bundle (or cannot be read).
    virtual std::optional<AppBundle> bundleAt(std::string_view path) const = 0;
    // The location of an installed application that goes by one of `names` (letter case aside: its identifier, its
    // file's name or the name the desktop shows), for an app whose identifier differs from one desktop to the next;
    // absent when none does, or where the desktop finds applications only by identifier.
    virtual std::optional<std::string> applicationPathNamed(const std::vector<std::string>& names) const {
        (void)names;
        return std::nullopt;
    }
    // The name the desktop shows for the application at `path` where its file name is not that name (a
    // desktop entry's Name=); absent where the file name is the name ("Safari.app" is Safari).
    virtual std::optional<std::string> applicationName(std::string_view path) const {
        (void)path;
        return std::nullopt;
    }

    // Opens a URL (a settings page, a web address); false when nothing could open it.
    virtual bool openURL(std::string_view url) = 0;
    // Opens the application or folder at `path`; false when it could not be opened.
    virtual bool openApplication(std::string_view path) = 0;
};

} // namespace dorvo
