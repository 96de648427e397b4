// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/qt/DesktopWorkspace.h"

#include "platform/linux/posix/CgroupApps.h"

#include <QDesktopServices>
#include <QProcess>
#include <QString>
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>
#include <unistd.h>

namespace dorvo {

namespace fs = std::filesystem;

namespace {

// Tracks which desktop apps run and which is in front, signals changes, and finds and opens
// installed apps. Each read merges apps found through process cgroups with the owners of listed
// windows, matching windows to installed entries through several indexes. While someone observes,
// the last result is kept in running_ and frontmost_, and refresh replaces it and signals the
// difference; otherwise queries read afresh. Window events, a periodic rescan and changes in the
// application folders lead to refresh. The indexes hold positions in installed_, so reloadEntries
// must rebuild them together with that list.
constexpr std::chrono::milliseconds kSettleDelay{1000};
// Bounds how long an app that starts or ends without a window event can go unnoticed while
// observed.
constexpr std::chrono::milliseconds kRescanInterval{5000};
constexpr std::chrono::milliseconds kEntriesDelay{500};

std::string lower(std::string_view text) {
    std::string out(text);
    // The lambda takes unsigned char because tolower is undefined for negative values, which bytes
    // above 0x7F can be as plain char.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    // The length test must come first: for a shorter text the subtraction would wrap and substr
    // would throw.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The key that tells apps apart: the identifier, else the name of an app without one.
std::string keyOf(const RunningApp& app) {
    // The prefixes keep an app without an identifier apart from one whose identifier is spelled
    // like its name.
    return app.bundleID ? "id:" + *app.bundleID : "name:" + app.name;
}

} // namespace

// Loads the entries and connects timers and handlers, but starts no rescan; that waits for the
// first observer. Without a window list, cgroups are the only source of running apps.
DesktopWorkspace::DesktopWorkspace(std::unique_ptr<WindowList> windows, std::vector<fs::path> applicationFolders,
                                   fs::path procRoot)
    : folders_(std::move(applicationFolders)), procRoot_(std::move(procRoot)), locale_(messagesLocale()),
      windows_(std::move(windows)) {
    // One zeroed byte is held back from gethostname, so a cut-off name still ends in a null.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0) {
        hostName_ = host;
    }
    reloadEntries();
    for (const auto& folder : folders_) {
        if (fs::is_directory(folder)) {
            folderWatcher_.addPath(QString::fromStdString(folder.string()));
        }
    }
    // Each folder change restarts this single shot, so a burst, such as a package install, leads
    // to one reload 500 ms after its last change.
    entriesTimer_.setSingleShot(true);
    entriesTimer_.setInterval(kEntriesDelay);
    connect(&folderWatcher_, &QFileSystemWatcher::directoryChanged, &entriesTimer_, qOverload<>(&QTimer::start));
    connect(&entriesTimer_, &QTimer::timeout, this, [this] {
        reloadEntries();
        // Without observers there is no kept state to compare with, and the next query uses the
        // new indexes anyway.
        if (observed()) {
            refresh();
        }
    });

    if (windows_) {
        // A window event refreshes at once and again when 1000 ms have passed without another,
        // which catches cgroup changes that trail the window.
        windows_->setHandlers(
            [this] {
                refresh();
                settleTimer_.start();
            },
            // The server went away: keep what the app units say.
            [this] {
                if (observed()) {
                    refresh();
                }
            });
    }
    settleTimer_.setSingleShot(true);
    settleTimer_.setInterval(kSettleDelay);
    connect(&settleTimer_, &QTimer::timeout, this, &DesktopWorkspace::refresh);
    rescanTimer_.setInterval(kRescanInterval);
    connect(&rescanTimer_, &QTimer::timeout, this, &DesktopWorkspace::refresh);
}

DesktopWorkspace::~DesktopWorkspace() {
    *alive_ = false;
    // The handlers capture this, so they are taken out before the members go.
    if (windows_) {
        windows_->setHandlers({}, {});
    }
}

std::unique_ptr<Subscription> DesktopWorkspace::observation(QMetaObject::Connection link) {
    // The count goes up before the first read, and only the step from 0 to 1 starts the work;
    // later observers share it.
    if (++*observers_ == 1) {
        startObserving();
    }
    // The subscription may outlive the workspace. It therefore counts through its own copies of
    // observers_ and alive_, and touches this only while alive still holds.
    return std::make_unique<CallbackSubscription>([this, link, observers = observers_, alive = alive_] {
        QObject::disconnect(link);
        if (--*observers == 0 && *alive) {
            stopObserving();
        }
    });
}

void DesktopWorkspace::startObserving() {
    // The first read sets the scene; it notifies no one.
    Snapshot now = read(true);
    running_ = std::move(now.running);
    frontmost_ = std::move(now.frontmost);
    // Runs only while observed; stopObserving ends it with the last subscription.
    rescanTimer_.start();
}

void DesktopWorkspace::stopObserving() {
    rescanTimer_.stop();
    // A settle shot still pending would otherwise run refresh after the last observer has left.
    settleTimer_.stop();
    if (windows_) {
        windows_->stopWatching();
    }
}

void DesktopWorkspace::reloadEntries() {
    installed_ = dorvo::installedApplications(folders_, locale_);
    byDesktopId_.clear();
    byAppId_.clear();
    byWMClass_.clear();
    byLowerId_.clear();
    byExecName_.clear();
    // emplace leaves an existing key alone, so where two apps share a key the one earlier in
    // installed_ wins.
    for (std::size_t i = 0; i < installed_.size(); ++i) {
        const InstalledApp& app = installed_[i];
        byDesktopId_.emplace(app.desktopId, i);
        byAppId_.emplace(app.appId, i);
        if (!app.startupWMClass.empty()) {
            byWMClass_.emplace(lower(app.startupWMClass), i);
        }
        // Cuts the eight characters of ".desktop": "org.kde.Kate.desktop" is filed under
        // "org.kde.kate".
        byLowerId_.emplace(lower(app.desktopId.substr(0, app.desktopId.size() - 8)), i);
        if (std::string name = execBasename(app.exec); !name.empty()) {
            byExecName_.emplace(lower(name), i);
        }
    }
}

RunningApp DesktopWorkspace::appOfDesktopId(std::string_view desktopId) const {
    std::string id(desktopId);
    if (!endsWith(id, ".desktop")) {
        id += ".desktop";
    }
    auto found = byDesktopId_.find(id);
    // An id with no installed entry still gets an identifier, with an empty name, so the app is
    // counted as running.
    return RunningApp{appIdentifierForDesktopId(id), found != byDesktopId_.end() ? installed_[found->second].name : ""};
}

RunningApp DesktopWorkspace::appOfWaylandAppId(std::string_view appId) const {
    std::string id(appId);
    // An exact id wins over the case-insensitive indexes below, which are tried from window class
    // through id to program name.
    if (byDesktopId_.contains(id + ".desktop")) {
        return appOfDesktopId(id);
    }
    const std::string key = lower(id);
    for (const auto* index : {&byWMClass_, &byLowerId_, &byExecName_}) {
        // An empty key is never taken as a match. If no index knows the id, the identifier is
        // built from the id itself.
        if (auto found = index->find(key); !key.empty() && found != index->end()) {
            return RunningApp{installed_[found->second].appId, installed_[found->second].name};
        }
    }
    return appOfDesktopId(id);
}

RunningApp DesktopWorkspace::appOfWindow(const ListedWindow& window) const {
    auto entry = [&](std::size_t index) { return RunningApp{installed_[index].appId, installed_[index].name}; };
    // Sources are tried from the most to the least specific: the id the window states, its class,
    // its process's cgroup, then looser name matches.
    if (!window.applicationId.empty()) {
        return appOfDesktopId(window.applicationId);
    }
    for (const std::string* name : {&window.className, &window.instance}) {
        if (auto found = byWMClass_.find(lower(*name)); !name->empty() && found != byWMClass_.end()) {
            return entry(found->second);
        }
    }
    // A process number means something only on its own host; a window shown from another machine
    // could otherwise be matched to an unrelated local process.
    if (window.pid > 0 && (window.machine.empty() || window.machine == hostName_)) {
        if (auto id = desktopIdOfProcess(procRoot_, window.pid)) {
            return appOfDesktopId(*id);
        }
    }
    // The index is the outer loop, so class and instance are both tried against ids before either
    // is tried against program names.
    for (const auto* index : {&byLowerId_, &byExecName_}) {
        for (const std::string* name : {&window.className, &window.instance}) {
            if (auto found = index->find(lower(*name)); !name->empty() && found != index->end()) {
                return entry(found->second);
            }
        }
    }
    // No entry matched, so the app has a name but no identifier. If both names are empty, read
    // drops it.
    return RunningApp{std::nullopt, window.className.empty() ? window.instance : window.className};
}

DesktopWorkspace::Snapshot DesktopWorkspace::read(bool watch) const {
    Snapshot snapshot;
    std::set<std::string> seen;
    auto add = [&](RunningApp app) {
        // The first sighting fixes the place in the list: an app with a unit and three windows
        // appears once, in the units' part.
        if (seen.insert(keyOf(app)).second) {
            snapshot.running.push_back(std::move(app));
        }
    };
    for (const CgroupApp& process : scanCgroupApps(procRoot_)) {
        add(appOfDesktopId(process.desktopId));
    }
    if (!windows_) {
        return snapshot;
    }
    WindowListing listing = windows_->read(watch);
    for (const ListedWindow& window : listing.windows) {
        RunningApp app = appOfWindow(window);
        if (app.bundleID || !app.name.empty()) {
            const bool active = listing.active == window.id;
            if (active) {
                // A copy, because app may be moved into the list just below.
                snapshot.frontmost = app;
            }
            // An active window outside the window list proper still sets the app in front, but
            // does not by itself make it count as running.
            if (!active || listing.activeListed) {
                add(std::move(app));
            }
        }
    }
    return snapshot;
}

std::vector<RunningApp> DesktopWorkspace::runningApplications() const {
    // Observers get the kept list, which matches the signals already sent; without observers
    // nothing keeps it current, so a new read is made.
    return observed() ? running_ : read().running;
}

std::optional<RunningApp> DesktopWorkspace::frontmostApplication() const {
    return observed() ? frontmost_ : read().frontmost;
}

void DesktopWorkspace::refresh() {
    Snapshot now = read(observed());
    std::vector<RunningApp> running = std::move(now.running);
    std::optional<RunningApp> frontmost = std::move(now.frontmost);
    std::set<std::string> seen;
    for (const auto& app : running) {
        seen.insert(keyOf(app));
    }

    std::set<std::string> before;
    for (const auto& app : running_) {
        before.insert(keyOf(app));
    }
    // Apps are compared by key, so a changed name under the same identifier is no launch. From {a,
    // b} to {b, c, d} there are two launches and one termination.
    std::size_t launched = 0;
    for (const auto& key : seen) {
        launched += before.count(key) == 0 ? 1 : 0;
    }
    std::size_t terminated = 0;
    for (const auto& key : before) {
        terminated += seen.count(key) == 0 ? 1 : 0;
    }
    std::optional<std::string> frontBefore = frontmost_ ? std::optional(keyOf(*frontmost_)) : std::nullopt;
    std::optional<std::string> frontAfter = frontmost ? std::optional(keyOf(*frontmost)) : std::nullopt;
    // Losing the app in front without a successor signals nothing; gaining one after none does.
    bool activated = frontmost && frontAfter != frontBefore;

    // Stored before any signal goes out, so a handler that asks for the running or front app gets
    // the new state.
    running_ = std::move(running);
    frontmost_ = std::move(frontmost);
    // The sum, not the difference: one app replaced by another gives 2 and is still announced.
    if (launched + terminated > 0) {
        emit runningApplicationsChanged();
    }
    for (std::size_t i = 0; i < launched; ++i) {
        emit applicationLaunched();
    }
    for (std::size_t i = 0; i < terminated; ++i) {
        emit applicationTerminated();
    }
    if (activated) {
        emit applicationActivated();
    }
}

std::unique_ptr<Subscription> DesktopWorkspace::observeRunningApplications(std::function<void()> handler) {
    // The handler is connected before the first read of observation, which is harmless because
    // that read sends no signal.
    return observation(connect(this, &DesktopWorkspace::runningApplicationsChanged, this, std::move(handler)));
}

std::unique_ptr<Subscription> DesktopWorkspace::observe(WorkspaceEvent event, std::function<void()> handler) {
    // Launches are the default; an event other than the two tested below is treated as one.
    auto signal = &DesktopWorkspace::applicationLaunched;
    if (event == WorkspaceEvent::DidTerminateApplication) {
        signal = &DesktopWorkspace::applicationTerminated;
    } else if (event == WorkspaceEvent::DidActivateApplication) {
        signal = &DesktopWorkspace::applicationActivated;
    }
    return observation(connect(this, signal, this, std::move(handler)));
}

std::optional<std::string> DesktopWorkspace::applicationPath(std::string_view bundleID) const {
    auto found = byAppId_.find(bundleID);
    if (found == byAppId_.end()) {
        return std::nullopt;
    }
    return installed_[found->second].path.string();
}

std::optional<AppBundle> DesktopWorkspace::bundleAt(std::string_view path) const {
    fs::path file(path);
    if (!endsWith(path, ".desktop")) {
        return std::nullopt;
    }
    auto entry = readDesktopEntry(file, locale_);
    // A hidden entry, or one that is not an application, is refused just like an unreadable file.
    if (!entry || entry->hidden || entry->type != "Application") {
        return std::nullopt;
    }
    std::string desktopId = file.filename().string();
    // The first folder that yields an id wins; a file outside all of them keeps its bare file name
    // as its id.
    for (const auto& folder : folders_) {
        if (auto id = desktopIdUnder(folder, file)) {
            desktopId = *id;
            break;
        }
    }
    AppBundle bundle{appIdentifierForDesktopId(desktopId), std::nullopt};
    if (!entry->name.empty()) {
        bundle.displayName = entry->name;
    }
    return bundle;
}

std::optional<std::string> DesktopWorkspace::applicationPathNamed(const std::vector<std::string>& names) const {
    auto named = [&names](std::string_view candidate) {
        QString text = QString::fromUtf8(candidate.data(), static_cast<qsizetype>(candidate.size()));
        return std::any_of(names.begin(), names.end(), [&text](const std::string& name) {
            // QString compares without case beyond ASCII too. An empty candidate never matches,
            // even if names holds an empty string.
            return !text.isEmpty() && text.compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0;
        });
    };
    // Read afresh: the app may have been installed since the entries were last read.
    for (const InstalledApp& app : dorvo::installedApplications(folders_, locale_)) {
        std::string_view id = app.desktopId;
        if (id.ends_with(".desktop")) {
            id.remove_suffix(std::string_view(".desktop").size());
        }
        // "org.kde.kate" gives "kate"; an id without a dot is used whole.
        std::string_view lastPart = id.substr(id.rfind('.') == std::string_view::npos ? 0 : id.rfind('.') + 1);
        // The first app that fits any of the names is returned, so the order of installed apps
        // decides, not the order of names.
        if (named(id) || named(lastPart) || named(app.name)) {
            return app.path.string();
        }
    }
    return std::nullopt;
}

std::optional<std::string> DesktopWorkspace::applicationName(std::string_view path) const {
    auto bundle = bundleAt(path);
    return bundle ? bundle->displayName : std::nullopt;
}

bool DesktopWorkspace::openURL(std::string_view url) {
    QUrl target(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())), QUrl::StrictMode);
    // Text without a scheme, such as "notes.txt", can be a valid relative URL, so validity alone
    // is not enough.
    if (!target.isValid() || target.scheme().isEmpty()) {
        return false;
    }
    return QDesktopServices::openUrl(target);
}

bool DesktopWorkspace::openApplication(std::string_view path) {
    fs::path target(path);
    std::error_code error;
    QString file = QString::fromStdString(target.string());
    // Folders go to the desktop's default handler. With the error code, a path that cannot be
    // examined does not throw but counts as no folder and goes on to bundleAt.
    if (fs::is_directory(target, error)) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
    }
    // Only a readable, visible application entry is launched; any other file returns false without
    // starting a process.
    if (!bundleAt(path)) {
        return false;
    }
    // gio reads the entry itself and starts its Exec= without a shell.
    return QProcess::startDetached(QStringLiteral("gio"), {QStringLiteral("launch"), file});
}

} // namespace dorvo
