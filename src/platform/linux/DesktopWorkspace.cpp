/*
 * Merges three views of the desktop into one list of running apps and a frontmost app: installed
 * desktop entries, app units in the process table, and the windows of an X server. While someone
 * observes, root and window property events, a settle timer and a periodic rescan lead to
 * refresh(), which takes a new snapshot through read(), compares it with the cached one and emits
 * signals. With no observers nothing is cached for queries, and each one reads afresh. The entry
 * indexes hold positions in installed_, so reloadEntries() rebuilds them together. Losing the X
 * connection leaves the process table as the only source.
 */
#include "platform/linux/DesktopWorkspace.h"

#include "platform/linux/CgroupApps.h"

#include <QDesktopServices>
#include <QProcess>
#include <QSocketNotifier>
#include <QString>
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <set>
#include <unistd.h>
#include <xcb/xcb.h>

namespace dorvo {

namespace fs = std::filesystem;

namespace {

// Counted from the last relevant X event, because each one restarts the single-shot timer.
constexpr std::chrono::milliseconds kSettleDelay{1000};
// Finds apps that start or exit without any window event; the timer runs only while someone
// observes.
constexpr std::chrono::milliseconds kRescanInterval{5000};
// Restarted by each folder change, so a burst of file changes ends in one reload.
constexpr std::chrono::milliseconds kEntriesDelay{500};
// Longest property read, in 32-bit units (WM_CLASS and application IDs are far shorter; a client list of
// 16384 windows fits).
constexpr std::uint32_t kMaximumPropertyUnits = 16384;

std::string lower(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which a
    // plain char holding a non-ASCII byte can have.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The key that tells apps apart: the identifier, else the name of an app without one.
std::string keyOf(const RunningApp& app) {
    // The prefixes keep the two kinds apart: an app with the identifier "x" and a window known
    // only by the name "x" count as two apps.
    return app.bundleID ? "id:" + *app.bundleID : "name:" + app.name;
}

// Owns one property reply and frees it. A failed request leaves the pointer null, and a missing
// property has format 0, so both accessors then answer empty and callers need no error path.
// take() must be given a fresh Reply, since it overwrites the pointer without freeing the old one.
struct Reply {
    xcb_get_property_reply_t* reply = nullptr;
    ~Reply() { std::free(reply); }
    std::string_view bytes() const {
        if (reply == nullptr || reply->format != 8) {
            return {};
        }
        // The view points into the reply's own memory, so it must not outlive this object;
        // readWindows copies what it keeps into strings.
        return {static_cast<const char*>(xcb_get_property_value(reply)),
                static_cast<std::size_t>(xcb_get_property_value_length(reply))};
    }
    std::vector<std::uint32_t> words() const {
        if (reply == nullptr || reply->format != 32) {
            return {};
        }
        // The length is in bytes while the elements are 32 bits wide: 12 bytes give three window
        // identifiers.
        auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        return {values, values + xcb_get_property_value_length(reply) / 4};
    }
};

// Blocks until the answer to this cookie is there. The error is collected only to be freed; the
// null reply already tells the caller that the request failed.
void take(xcb_connection_t* connection, xcb_get_property_cookie_t cookie, Reply& into) {
    xcb_generic_error_t* error = nullptr;
    into.reply = xcb_get_property_reply(connection, cookie, &error);
    std::free(error);
}

} // namespace

// What one window says about its app. A property that is missing or unreadable leaves its string
// empty or the pid 0, and appOfWindow skips that clue.
struct DesktopWorkspace::WindowInfo {
    std::string instance;      // WM_CLASS, first string
    std::string className;     // WM_CLASS, second string
    std::string applicationId; // _GTK_APPLICATION_ID
    std::string machine;       // WM_CLIENT_MACHINE
    int pid = 0;               // _NET_WM_PID
};

// Loads the entries and connects to the display, but leaves the settle and rescan timers stopped:
// the rescan starts with the first observer, the settle timer with the first relevant event.
DesktopWorkspace::DesktopWorkspace(const char* displayName, std::vector<fs::path> applicationFolders, fs::path procRoot)
    : folders_(std::move(applicationFolders)), procRoot_(std::move(procRoot)), locale_(messagesLocale()) {
    // One byte less than the buffer is offered, so the zeroed last byte ends the string even if
    // the name is cut. If the call fails, hostName_ stays empty and a window that names a machine
    // is not taken as local.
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
    entriesTimer_.setSingleShot(true);
    entriesTimer_.setInterval(kEntriesDelay);
    connect(&folderWatcher_, &QFileSystemWatcher::directoryChanged, &entriesTimer_, qOverload<>(&QTimer::start));
    connect(&entriesTimer_, &QTimer::timeout, this, [this] {
        // The entries are reloaded even with no observers, since applicationPath and
        // installedApplications answer from them. The refresh follows because new entries can
        // change which app a window belongs to.
        reloadEntries();
        if (observed()) {
            refresh();
        }
    });

    connectToDisplay(displayName);
    settleTimer_.setSingleShot(true);
    settleTimer_.setInterval(kSettleDelay);
    connect(&settleTimer_, &QTimer::timeout, this, &DesktopWorkspace::refresh);
    rescanTimer_.setInterval(kRescanInterval);
    connect(&rescanTimer_, &QTimer::timeout, this, &DesktopWorkspace::refresh);
}

// A subscription may end after this object is gone. Clearing the shared flag stops its callback
// from calling stopObserving on a destroyed workspace.
DesktopWorkspace::~DesktopWorkspace() {
    *alive_ = false;
    // The notifier goes first, because xcb_disconnect closes the descriptor it watches.
    delete notifier_;
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
    }
}

// Sets connection_ only once the display and its screen are known to exist. On an early return it
// stays null, which the other methods read as "no windows to ask about".
void DesktopWorkspace::connectToDisplay(const char* displayName) {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(displayName, &screenNumber);
    if (xcb_connection_has_error(connection) != 0) {
        // xcb_connect returns an object even when it fails, and that object must still be released
        // with xcb_disconnect.
        xcb_disconnect(connection);
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Walks to the screen named in the display string: ":0.1" gives screenNumber 1, so one step.
    // If the server has fewer screens, rem reaches 0 and the connection is given up.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    if (screens.rem == 0) {
        xcb_disconnect(connection);
        return;
    }
    connection_ = connection;
    root_ = screens.data->root;

    const char* names[] = {"_NET_CLIENT_LIST", "_NET_ACTIVE_WINDOW", "_NET_WM_PID", "_GTK_APPLICATION_ID",
                           "UTF8_STRING"};
    // Root and window events are selected only while someone observes (selectWindowEvents).
    std::vector<xcb_intern_atom_cookie_t> cookies;
    // Sends all the requests before waiting for an answer, so five names cost about one round
    // trip. The cookies keep the order of names, which the next loop relies on.
    for (const char* name : names) {
        cookies.push_back(xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name));
    }
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection_, cookies[i], nullptr);
        // Every name gets an entry, even on failure, so the at() lookups in the const readers
        // cannot throw once connected.
        atoms_[names[i]] = reply != nullptr ? reply->atom : std::uint32_t{XCB_ATOM_NONE};
        std::free(reply);
    }

    notifier_ = new QSocketNotifier(xcb_get_file_descriptor(connection_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &DesktopWorkspace::readXEvents);
}

void DesktopWorkspace::readXEvents() {
    // A refresh makes round trips, during which new events may be queued without the socket waking us again,
    // so the queue is drained until a pass brings nothing new. After a few passes the rest waits for the next
    // turn of the event loop, so a busy window manager cannot hold the main thread.
    for (int pass = 0; connection_ != nullptr; ++pass) {
        bool relevant = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            ++xEventsRead_;
            // The mask removes the top bit, which marks events sent by another client. Without
            // observers the events are still taken off the queue and freed, but they cause no
            // refresh.
            if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY && observed()) {
                auto* property = reinterpret_cast<xcb_property_notify_event_t*>(event);
                if (property->window == root_) {
                    relevant = relevant || property->atom == atoms_["_NET_CLIENT_LIST"] ||
                               property->atom == atoms_["_NET_ACTIVE_WINDOW"];
                } else {
                    // What names a window's app, set or changed after the window was listed.
                    relevant = relevant || property->atom == XCB_ATOM_WM_CLASS ||
                               property->atom == XCB_ATOM_WM_CLIENT_MACHINE ||
                               property->atom == atoms_["_GTK_APPLICATION_ID"] ||
                               property->atom == atoms_["_NET_WM_PID"];
                }
            }
            // Errors (a window gone before its selection reached the server) and other events are dropped.
            std::free(event);
        }
        // Checked after the drain, because xcb_poll_for_event returns null both for an empty queue
        // and for a broken connection.
        if (xcb_connection_has_error(connection_) != 0) {
            // The X server went away: keep what the app units say.
            dropConnection();
            if (observed()) {
                refresh();
            }
            return;
        }
        if (!relevant) {
            return;
        }
        // Passes 0 to 3 each refresh at once; a fifth relevant pass only queues another call. The
        // events it consumed are not lost, as the settle timer started by the earlier passes still
        // brings a refresh.
        if (pass == 4) {
            QMetaObject::invokeMethod(this, &DesktopWorkspace::readXEvents, Qt::QueuedConnection);
            return;
        }
        refresh();
        settleTimer_.start();
    }
}

// Returns to the state of a workspace that never connected. The selections are forgotten because
// they belonged to the closed connection.
void DesktopWorkspace::dropConnection() {
    notifier_->setEnabled(false);
    // This can run inside the notifier's own activated signal, so it must not be deleted here. It
    // is disabled first because the descriptor closes below, before the deferred deletion happens.
    notifier_->deleteLater();
    notifier_ = nullptr;
    xcb_disconnect(connection_);
    connection_ = nullptr;
    selectedWindows_.clear();
    rootSelected_ = false;
}

// Makes the server's event selection match the wish: no value turns off the root and all windows,
// while an empty list still watches the root. Only differences are sent, so calling it on each
// refresh is cheap.
void DesktopWorkspace::selectWindowEvents(const std::optional<std::vector<std::uint32_t>>& windows) {
    if (connection_ == nullptr) {
        return;
    }
    const std::uint32_t on = XCB_EVENT_MASK_PROPERTY_CHANGE;
    const std::uint32_t off = 0;
    if (windows.has_value() != rootSelected_) {
        rootSelected_ = windows.has_value();
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, rootSelected_ ? &on : &off);
    }
    // Sorted and without repeats, as set_difference needs; selectedWindows_ keeps that form for
    // the next call. With {3, 7} selected and {9, 7} wanted, gone is {3} and added is {9}.
    std::vector<std::uint32_t> wanted = windows.value_or(std::vector<std::uint32_t>{});
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    // Both lists are sorted: one pass finds the windows that left and those that came.
    std::vector<std::uint32_t> gone;
    std::vector<std::uint32_t> added;
    std::set_difference(selectedWindows_.begin(), selectedWindows_.end(), wanted.begin(), wanted.end(),
                        std::back_inserter(gone));
    std::set_difference(wanted.begin(), wanted.end(), selectedWindows_.begin(), selectedWindows_.end(),
                        std::back_inserter(added));
    for (std::uint32_t window : gone) {
        xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &off);
    }
    for (std::uint32_t window : added) {
        xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &on);
    }
    selectedWindows_ = std::move(wanted);
    // These requests have no replies, so without a flush they could sit in xcb's buffer, notably
    // when observing stops and no read follows.
    xcb_flush(connection_);
}

// Counts observers so that the first starts the watching and the last to leave stops it. The
// caller has already connected its handler, which is harmless because startObserving emits
// nothing.
std::unique_ptr<Subscription> DesktopWorkspace::observation(QMetaObject::Connection link) {
    if (++*observers_ == 1) {
        startObserving();
    }
    return std::make_unique<CallbackSubscription>([this, link, observers = observers_, alive = alive_] {
        QObject::disconnect(link);
        if (--*observers == 0 && *alive) {
            stopObserving();
        }
    });
}

void DesktopWorkspace::startObserving() {
    // The first read sets the scene; it notifies no one.
    Snapshot now = read([this](const std::vector<std::uint32_t>& windows) { selectWindowEvents(windows); });
    running_ = std::move(now.running);
    frontmost_ = std::move(now.frontmost);
    rescanTimer_.start();
    if (connection_ != nullptr) {
        // The round trips of the first read may have pulled events into xcb's queue, where the
        // socket notifier does not see them.
        QMetaObject::invokeMethod(this, &DesktopWorkspace::readXEvents, Qt::QueuedConnection);
    }
}

// The folder watch and its timer keep running, so the installed list stays current without
// observers.
void DesktopWorkspace::stopObserving() {
    rescanTimer_.stop();
    settleTimer_.stop();
    selectWindowEvents(std::nullopt);
}

// Rebuilds the list and its five indexes. emplace keeps the first entry for a key, so when two
// apps share a window class or program name, the one earlier in installed_ wins.
void DesktopWorkspace::reloadEntries() {
    installed_ = dorvo::installedApplications(folders_, locale_);
    byDesktopId_.clear();
    byAppId_.clear();
    byWMClass_.clear();
    byLowerId_.clear();
    byExecName_.clear();
    for (std::size_t i = 0; i < installed_.size(); ++i) {
        const InstalledApp& app = installed_[i];
        byDesktopId_.emplace(app.desktopId, i);
        byAppId_.emplace(app.appId, i);
        if (!app.startupWMClass.empty()) {
            byWMClass_.emplace(lower(app.startupWMClass), i);
        }
        // Eight is the length of ".desktop": "firefox.desktop" has 15 characters, and the first 7
        // give "firefox".
        byLowerId_.emplace(lower(app.desktopId.substr(0, app.desktopId.size() - 8)), i);
        if (std::string name = execBasename(app.exec); !name.empty()) {
            byExecName_.emplace(lower(name), i);
        }
    }
}

// Takes an ID with or without its suffix. An ID that is not installed still gets an identifier,
// but an empty name.
RunningApp DesktopWorkspace::appOfDesktopId(std::string_view desktopId) const {
    std::string id(desktopId);
    if (!endsWith(id, ".desktop")) {
        id += ".desktop";
    }
    auto found = byDesktopId_.find(id);
    return RunningApp{appIdentifierForDesktopId(id), found != byDesktopId_.end() ? installed_[found->second].name : ""};
}

// Tries the exact ID first, then ignores case: "Firefox" finds no "Firefox.desktop", becomes
// "firefox" and is looked up by window class, ID and program name in turn. If nothing matches, the
// result still carries an identifier made from the given ID.
RunningApp DesktopWorkspace::appOfWaylandAppId(std::string_view appId) const {
    std::string id(appId);
    if (byDesktopId_.contains(id + ".desktop")) {
        return appOfDesktopId(id);
    }
    const std::string key = lower(id);
    for (const auto* index : {&byWMClass_, &byLowerId_, &byExecName_}) {
        if (auto found = index->find(key); !key.empty() && found != index->end()) {
            return RunningApp{installed_[found->second].appId, installed_[found->second].name};
        }
    }
    return appOfDesktopId(id);
}

// Tries the clues in a fixed order and stops at the first that answers. An application ID decides
// alone, even if no such entry is installed.
RunningApp DesktopWorkspace::appOfWindow(const WindowInfo& window) const {
    auto entry = [&](std::size_t index) { return RunningApp{installed_[index].appId, installed_[index].name}; };
    if (!window.applicationId.empty()) {
        return appOfDesktopId(window.applicationId);
    }
    for (const std::string* name : {&window.className, &window.instance}) {
        if (auto found = byWMClass_.find(lower(*name)); !name->empty() && found != byWMClass_.end()) {
            return entry(found->second);
        }
    }
    // A process number means something only on the machine that issued it, so a window from
    // another host skips this step. A window that names no machine is taken as local.
    if (window.pid > 0 && (window.machine.empty() || window.machine == hostName_)) {
        if (auto id = desktopIdOfProcess(procRoot_, window.pid)) {
            return appOfDesktopId(*id);
        }
    }
    // The index is the outer loop, so an ID match on the instance beats a program-name match on
    // the class.
    for (const auto* index : {&byLowerId_, &byExecName_}) {
        for (const std::string* name : {&window.className, &window.instance}) {
            if (auto found = index->find(lower(*name)); !name->empty() && found != index->end()) {
                return entry(found->second);
            }
        }
    }
    // Both strings may be empty; read() then leaves the window out.
    return RunningApp{std::nullopt, window.className.empty() ? window.instance : window.className};
}

std::vector<std::uint32_t> DesktopWorkspace::readWindowList(std::uint32_t atom) const {
    Reply reply;
    take(connection_, xcb_get_property(connection_, 0, root_, atom, XCB_ATOM_WINDOW, 0, kMaximumPropertyUnits), reply);
    return reply.words();
}

// Returns exactly one element per window, in the same order, including windows that are gone.
// read() pairs the two lists by position.
std::vector<DesktopWorkspace::WindowInfo>
DesktopWorkspace::readWindows(const std::vector<std::uint32_t>& windows) const {
    // All requests go out first and the replies are collected after, so a long list costs one round trip.
    // A window that is gone by now answers with an error, which leaves its fields empty.
    struct Cookies {
        xcb_get_property_cookie_t wmClass, applicationId, pid, machine;
    };
    std::vector<Cookies> cookies;
    for (std::uint32_t window : windows) {
        cookies.push_back(Cookies{
            xcb_get_property(connection_, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
            xcb_get_property(connection_, 0, window, atoms_.at("_GTK_APPLICATION_ID"), atoms_.at("UTF8_STRING"), 0,
                             256),
            xcb_get_property(connection_, 0, window, atoms_.at("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1),
            xcb_get_property(connection_, 0, window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 0, 64),
        });
    }
    std::vector<WindowInfo> infos;
    for (const Cookies& cookie : cookies) {
        Reply wmClass, applicationId, pid, machine;
        take(connection_, cookie.wmClass, wmClass);
        take(connection_, cookie.applicationId, applicationId);
        take(connection_, cookie.pid, pid);
        take(connection_, cookie.machine, machine);
        WindowInfo info;
        // WM_CLASS holds two strings, each ended by a zero byte: "navigator\0Firefox\0" gives the
        // instance "navigator" and the class "Firefox". Without a zero byte the whole value is the
        // instance and the class stays empty.
        std::string_view classes = wmClass.bytes();
        auto nul = classes.find('\0');
        info.instance = std::string(classes.substr(0, nul));
        if (nul != std::string_view::npos) {
            std::string_view rest = classes.substr(nul + 1);
            info.className = std::string(rest.substr(0, rest.find('\0')));
        }
        std::string_view id = applicationId.bytes();
        info.applicationId = std::string(id.substr(0, id.find('\0')));
        std::string_view host = machine.bytes();
        info.machine = std::string(host.substr(0, host.find('\0')));
        // Larger values would not fit a positive int, so they count as no pid.
        if (auto words = pid.words(); !words.empty() && words[0] <= 0x7FFFFFFF) {
            info.pid = static_cast<int>(words[0]);
        }
        infos.push_back(std::move(info));
    }
    return infos;
}

// Builds a snapshot without touching the cache, so queries and refresh() share it. App units come
// first; a window whose app has the same key adds nothing.
DesktopWorkspace::Snapshot
DesktopWorkspace::read(const std::function<void(const std::vector<std::uint32_t>&)>& beforeProperties) const {
    Snapshot snapshot;
    std::set<std::string> seen;
    auto add = [&](RunningApp app) {
        if (seen.insert(keyOf(app)).second) {
            snapshot.running.push_back(std::move(app));
        }
    };
    for (const CgroupApp& process : scanCgroupApps(procRoot_)) {
        add(appOfDesktopId(process.desktopId));
    }
    if (connection_ == nullptr) {
        return snapshot;
    }
    auto clients = readWindowList(atoms_.at("_NET_CLIENT_LIST"));
    auto active = readWindowList(atoms_.at("_NET_ACTIVE_WINDOW"));
    std::uint32_t activeWindow = active.empty() ? std::uint32_t{XCB_WINDOW_NONE} : active[0];
    // An active window outside the client list is looked up too, but only to name the frontmost
    // app. With clients {A, B} and active C, the app of C becomes frontmost and joins the running
    // list only if a unit or another window brings it in.
    bool activeListed = std::find(clients.begin(), clients.end(), activeWindow) != clients.end();
    if (activeWindow != XCB_WINDOW_NONE && !activeListed) {
        clients.push_back(activeWindow);
    }
    // Changes to the windows' properties are watched before they are read, so none falls in between.
    if (beforeProperties) {
        beforeProperties(clients);
    }
    auto infos = readWindows(clients);
    for (std::size_t i = 0; i < clients.size(); ++i) {
        RunningApp app = appOfWindow(infos[i]);
        if (app.bundleID || !app.name.empty()) {
            if (clients[i] == activeWindow) {
                snapshot.frontmost = app;
            }
            if (clients[i] != activeWindow || activeListed) {
                add(std::move(app));
            }
        }
    }
    return snapshot;
}

// The cache is maintained only while someone observes; otherwise this call reads the process table
// and waits for the X server.
std::vector<RunningApp> DesktopWorkspace::runningApplications() const {
    return observed() ? running_ : read().running;
}

std::optional<RunningApp> DesktopWorkspace::frontmostApplication() const {
    return observed() ? frontmost_ : read().frontmost;
}

void DesktopWorkspace::refresh() {
    Snapshot now = read([this](const std::vector<std::uint32_t>& windows) {
        // A refresh may be asked for with no observers, and then must not switch the window events
        // on again.
        if (observed()) {
            selectWindowEvents(windows);
        }
    });
    if (connection_ != nullptr) {
        // The round trips above may have queued window events without the socket waking the notifier again:
        // look at the queue once control is back in the event loop.
        QMetaObject::invokeMethod(this, &DesktopWorkspace::readXEvents, Qt::QueuedConnection);
    }
    std::vector<RunningApp> running = std::move(now.running);
    std::optional<RunningApp> frontmost = std::move(now.frontmost);
    // Compares by key, so a changed display name alone notifies no one. From {a, b} to {b, c},
    // launched and terminated are both 1: the list signal is emitted once, then one launch and one
    // termination.
    std::set<std::string> seen;
    for (const auto& app : running) {
        seen.insert(keyOf(app));
    }

    std::set<std::string> before;
    for (const auto& app : running_) {
        before.insert(keyOf(app));
    }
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
    // Losing the front app to nothing is no activation, but the same app coming back afterwards is
    // one, since the earlier key is then absent.
    bool activated = frontmost && frontAfter != frontBefore;

    // Stored before any signal goes out, so a handler that queries the workspace sees the new
    // state.
    running_ = std::move(running);
    frontmost_ = std::move(frontmost);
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
    return observation(connect(this, &DesktopWorkspace::runningApplicationsChanged, this, std::move(handler)));
}

std::unique_ptr<Subscription> DesktopWorkspace::observe(WorkspaceEvent event, std::function<void()> handler) {
    // An event other than the two tested below is served by the launch signal.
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

// Reads the file itself rather than the indexes, so it also answers for an entry outside the
// application folders. Hidden entries and types other than Application give no bundle.
std::optional<AppBundle> DesktopWorkspace::bundleAt(std::string_view path) const {
    fs::path file(path);
    if (!endsWith(path, ".desktop")) {
        return std::nullopt;
    }
    auto entry = readDesktopEntry(file, locale_);
    if (!entry || entry->hidden || entry->type != "Application") {
        return std::nullopt;
    }
    // The file name serves as the ID unless one of the folders contains the file; the first folder
    // that yields an ID decides.
    std::string desktopId = file.filename().string();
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

std::optional<std::string> DesktopWorkspace::applicationName(std::string_view path) const {
    auto bundle = bundleAt(path);
    return bundle ? bundle->displayName : std::nullopt;
}

bool DesktopWorkspace::openURL(std::string_view url) {
    QUrl target(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())), QUrl::StrictMode);
    // A relative reference such as "notes.txt" can parse as valid but has no scheme, and is
    // refused.
    if (!target.isValid() || target.scheme().isEmpty()) {
        return false;
    }
    return QDesktopServices::openUrl(target);
}

bool DesktopWorkspace::openApplication(std::string_view path) {
    fs::path target(path);
    std::error_code error;
    QString file = QString::fromStdString(target.string());
    // With the error code, a path that cannot be examined counts as no folder instead of throwing;
    // bundleAt then decides whether it can be launched.
    if (fs::is_directory(target, error)) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
    }
    if (!bundleAt(path)) {
        return false;
    }
    // gio reads the entry itself and starts its Exec= without a shell.
    return QProcess::startDetached(QStringLiteral("gio"), {QStringLiteral("launch"), file});
}

} // namespace dorvo
