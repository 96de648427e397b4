#pragma once

#include "platform/Workspace.h"
#include "platform/linux/DesktopEntries.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <filesystem>
#include <map>
#include <memory>

class QSocketNotifier;
struct xcb_connection_t;

namespace dorvo {

// The desktop's applications on an X11 session. Installed apps are the desktop entries of the application
// folders (DesktopEntries.h), re-read when a folder changes; an app's identifier is
// appIdentifierForDesktopId of its entry's ID, its location the entry's file.
//
// Running apps are, in this order and without repeats: the processes that the desktop started in an app
// unit of their own (CgroupApps.h, read from <procRoot>/*/cgroup), then the apps of the windows the window
// manager lists (_NET_CLIENT_LIST). A window's app is found from _GTK_APPLICATION_ID, else its WM_CLASS
// against the entries' StartupWMClass, else the app unit of its process (_NET_WM_PID on this machine), else
// its WM_CLASS against the entries' IDs and Exec names; a window that matches no entry is listed without an
// identifier, named by its WM_CLASS. The frontmost app is the app of _NET_ACTIVE_WINDOW.
//
// Everything is read into a cache that queries answer from. It is refreshed when the window manager changes
// _NET_CLIENT_LIST or _NET_ACTIVE_WINDOW on the root window (seen through an X connection of our own, read
// with a QSocketNotifier), once more a second later (an app whose window went away may take a moment to
// exit), and every five seconds for apps without windows. Each refresh that finds a change notifies the
// running-applications observers once, DidLaunch / DidTerminate once per app that came or went, and
// DidActivate when another app came to the front. Without an X server only the app units count.
// Main thread only; handlers run on the main thread.
class DesktopWorkspace : public QObject, public Workspace {
    Q_OBJECT
public:
    // `displayName` is the X display to watch (nullptr: $DISPLAY); `applicationFolders` the folders of
    // desktop entries, highest precedence first (xdgApplicationFolders()); `procRoot` the process table.
    DesktopWorkspace(const char* displayName, std::vector<std::filesystem::path> applicationFolders,
                     std::filesystem::path procRoot = "/proc");
    ~DesktopWorkspace() override;

    std::vector<RunningApp> runningApplications() const override { return running_; }
    std::optional<RunningApp> frontmostApplication() const override { return frontmost_; }
    std::unique_ptr<Subscription> observeRunningApplications(std::function<void()> handler) override;
    std::unique_ptr<Subscription> observe(WorkspaceEvent event, std::function<void()> handler) override;
    std::optional<std::string> applicationPath(std::string_view bundleID) const override;
    std::optional<AppBundle> bundleAt(std::string_view path) const override;
    // The entry's Name= (in the user's language), absent when it has none.
    std::optional<std::string> applicationName(std::string_view path) const override;
    bool openURL(std::string_view url) override;
    // A folder opens in the file manager; a desktop entry of an application is launched with `gio launch`.
    bool openApplication(std::string_view path) override;

    // The installed applications as last read (for the open panel), sorted by desktop-file ID.
    const std::vector<InstalledApp>& installedApplications() const { return installed_; }
    // Whether the X connection is up.
    bool watchingWindows() const { return connection_ != nullptr; }
    // Reads everything again now and notifies what changed.
    void refresh();

signals:
    void runningApplicationsChanged();
    void applicationLaunched();
    void applicationTerminated();
    void applicationActivated();

private:
    struct WindowInfo;
    void connectToDisplay(const char* displayName);
    void readXEvents();
    void reloadEntries();
    RunningApp appOfDesktopId(std::string_view desktopId) const;
    RunningApp appOfWindow(const WindowInfo& window) const;
    std::vector<WindowInfo> readWindows(const std::vector<std::uint32_t>& windows) const;
    std::vector<std::uint32_t> readWindowList(std::uint32_t atom) const;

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

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::map<std::string, std::uint32_t> atoms_;
    QSocketNotifier* notifier_ = nullptr;
    QTimer settleTimer_;
    QTimer rescanTimer_;
    QTimer entriesTimer_;
    QFileSystemWatcher folderWatcher_;

    std::vector<RunningApp> running_;
    std::optional<RunningApp> frontmost_;
};

} // namespace dorvo
