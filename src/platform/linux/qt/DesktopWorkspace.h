// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Workspace.h"
#include "platform/linux/posix/DesktopEntries.h"
#include "platform/linux/qt/WindowList.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

namespace dorvo {

// The desktop's applications. Installed apps are the desktop entries of the application
// folders (DesktopEntries.h), re-read when a folder changes; an app's identifier is
// appIdentifierForDesktopId of its entry's ID, its location the entry's file.
//
// Running apps are, in this order and without repeats: the processes that the desktop started in an app
// unit of their own (CgroupApps.h, read from <procRoot>/*/cgroup), then the apps of the windows the window
// manager lists (`WindowList`: _NET_CLIENT_LIST on X11). A window's app is found from _GTK_APPLICATION_ID, else its
// WM_CLASS against the entries' StartupWMClass, else the app unit of its process (_NET_WM_PID on this machine), else
// its WM_CLASS against the entries' IDs and Exec names; a window that matches no entry is listed without an
// identifier, named by its WM_CLASS. The frontmost app is the app of _NET_ACTIVE_WINDOW.
//
// While anyone observes (a running-applications observation or a workspace event), everything is kept in a
// cache that queries answer from. It is refreshed when the window list reports a change (the list, the active
// window, or what names a listed window's app), once more a second later (an app whose window went away may
// take a moment to exit), and every five seconds for apps without windows. Each refresh that finds a change
// notifies the running-applications observers once, DidLaunch / DidTerminate once per app that came or went,
// and DidActivate when another app came to the front. While no one observes, the window list watches nothing,
// no timer runs and each query reads the desktop afresh. Without a window list (or once its server went away)
// only the app units count. Main thread only; handlers run on the main thread.
class DesktopWorkspace : public QObject, public Workspace {
    Q_OBJECT
public:
    // `windows` are the desktop's windows (may be null); `applicationFolders` the folders of desktop entries,
    // highest precedence first (xdgApplicationFolders()); `procRoot` the process table.
    DesktopWorkspace(std::unique_ptr<WindowList> windows, std::vector<std::filesystem::path> applicationFolders,
                     std::filesystem::path procRoot = "/proc");
    ~DesktopWorkspace() override;

    std::vector<RunningApp> runningApplications() const override;
    std::optional<RunningApp> frontmostApplication() const override;
    std::unique_ptr<Subscription> observeRunningApplications(std::function<void()> handler) override;
    std::unique_ptr<Subscription> observe(WorkspaceEvent event, std::function<void()> handler) override;
    std::optional<std::string> applicationPath(std::string_view bundleID) const override;
    std::optional<AppBundle> bundleAt(std::string_view path) const override;
    // The entry (read afresh from the folders) whose desktop-file ID without ".desktop", that ID's last dotted part
    // ("io.github.x.ChatGPT" -> "ChatGPT") or Name= is one of `names`, letter case aside; the first by ID.
    std::optional<std::string> applicationPathNamed(const std::vector<std::string>& names) const override;
    // The entry's Name= (in the user's language), absent when it has none.
    std::optional<std::string> applicationName(std::string_view path) const override;
    bool openURL(std::string_view url) override;
    // A folder opens in the file manager; a desktop entry of an application is launched with `gio launch`.
    bool openApplication(std::string_view path) override;

    // The installed applications as last read (for the open panel), sorted by desktop-file ID.
    const std::vector<InstalledApp>& installedApplications() const { return installed_; }
    // The app of a Wayland window whose app_id is `appId` (by the desktop-entry convention its entry's ID,
    // else matched like an X11 window's class): the installed entry's app, or the identifier the ID gives.
    RunningApp appOfWaylandAppId(std::string_view appId) const;
    // Whether the window list can be read.
    bool watchingWindows() const { return windows_ && windows_->connected(); }
    // Whether someone observes, so that the cache is kept current.
    bool observed() const { return *observers_ > 0; }
    // Reads everything again now and notifies what changed.
    void refresh();

    // The period of the rescan for apps without windows (five seconds unless changed).
    void setRescanIntervalForTesting(std::chrono::milliseconds interval) { rescanTimer_.setInterval(interval); }
    bool rescanningForTesting() const { return rescanTimer_.isActive(); }
    // How many events the window list has read (each one a wake-up when it came alone).
    int windowEventsReadForTesting() const { return windows_ ? windows_->eventsReadForTesting() : 0; }

signals:
    void runningApplicationsChanged();
    void applicationLaunched();
    void applicationTerminated();
    void applicationActivated();

private:
    struct Snapshot {
        std::vector<RunningApp> running;
        std::optional<RunningApp> frontmost;
    };
    // Everything as it is now, read without notifying anyone; with `watch` the window list watches for changes.
    Snapshot read(bool watch = false) const;
    std::unique_ptr<Subscription> observation(QMetaObject::Connection link);
    void startObserving();
    void stopObserving();
    void reloadEntries();
    RunningApp appOfDesktopId(std::string_view desktopId) const;
    RunningApp appOfWindow(const ListedWindow& window) const;

    std::vector<std::filesystem::path> folders_;
    std::filesystem::path procRoot_;
    std::string locale_;
    std::string hostName_;

    std::vector<InstalledApp> installed_;
    std::map<std::string, std::size_t, std::less<>> byDesktopId_; // "firefox.desktop"
    std::map<std::string, std::size_t, std::less<>> byAppId_;
    std::map<std::string, std::size_t, std::less<>> byWMClass_;  // lower-case StartupWMClass
    std::map<std::string, std::size_t, std::less<>> byLowerId_;  // lower-case ID without ".desktop"
    std::map<std::string, std::size_t, std::less<>> byExecName_; // lower-case Exec basename

    std::unique_ptr<WindowList> windows_;
    QTimer settleTimer_;
    QTimer rescanTimer_;
    QTimer entriesTimer_;
    QFileSystemWatcher folderWatcher_;

    std::vector<RunningApp> running_;
    std::optional<RunningApp> frontmost_;
    // Live observations; shared with their handles, which may outlive this object.
    std::shared_ptr<int> observers_ = std::make_shared<int>(0);
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace dorvo
