// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/wayland/PlasmaForegroundApp.h"

#include "plasma-window-management-client-protocol.h"
#include "platform/linux/wayland/KWinFakeInput.h"
#include "platform/linux/wayland/WaylandConnection.h"

#include <algorithm>
#include <wayland-client.h>

namespace dorvo {

// Tracks which app is in front on KWin by keeping one record per open window and searching them on
// request. The manager's window events make a record, hook a listener to its handle and hand the
// record to the owner, which keeps it until the unmapped event. Events that change a record take
// the front app before the change and pass it on, so that the owner can compare it with the answer
// afterwards. Destroying a record also destroys its protocol handle, which ends the events that
// carry a pointer to the record.
struct PlasmaForegroundApp::Window {
    PlasmaForegroundApp* owner = nullptr;
    org_kde_plasma_window* handle = nullptr;
    std::string appId;
    bool active = false;
    // KWin sends a window's state one event at a time, then "initial_state" once all of it is there; until then
    // the window does not count.
    bool known = false;

    ~Window() {
        if (handle != nullptr) {
            org_kde_plasma_window_destroy(handle);
        }
    }
};

namespace {

using Window = PlasmaForegroundApp::Window;

// Applies `change` to the window and tells its owner, which reports a new app in front.
template <typename Change> void change(void* data, Change&& apply) {
    auto* window = static_cast<Window*>(data);
    // Taken before the change, since the answer is computed from the records and the old one
    // cannot be recovered afterwards.
    std::optional<std::string> before = window->owner->frontmostAppId();
    apply(*window);
    window->owner->windowChanged(*window, before);
}

void onAppId(void* data, org_kde_plasma_window*, const char* appId) {
    // A null id is stored as empty, because assigning a null pointer to a std::string is
    // undefined; frontmostAppId() passes over empty ids.
    change(data, [appId](Window& window) { window.appId = appId != nullptr ? appId : ""; });
}
void onState(void* data, org_kde_plasma_window*, std::uint32_t flags) {
    // The flags replace the earlier state, so a value without the active bit clears it. When focus
    // goes from A to B in two events and A's comes first, no app is in front between them.
    change(data,
           [flags](Window& window) { window.active = (flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE) != 0; });
}
void onInitialState(void* data, org_kde_plasma_window*) {
    change(data, [](Window& window) { window.known = true; });
}
void onUnmapped(void* data, org_kde_plasma_window*) {
    auto* window = static_cast<Window*>(data);
    // This destroys the record, so neither `window` nor `data` may be used after it.
    window->owner->windowUnmapped(*window);
}
// The empty handlers fill the entries for events that do not matter here: libwayland aborts the
// program when an event arrives whose listener entry is null.
void onString(void*, org_kde_plasma_window*, const char*) {}
void onInt(void*, org_kde_plasma_window*, std::int32_t) {}
void onUint(void*, org_kde_plasma_window*, std::uint32_t) {}
void onNothing(void*, org_kde_plasma_window*) {}
void onParent(void*, org_kde_plasma_window*, org_kde_plasma_window*) {}
void onGeometry(void*, org_kde_plasma_window*, std::int32_t, std::int32_t, std::uint32_t, std::uint32_t) {}
void onMenu(void*, org_kde_plasma_window*, const char*, const char*) {}

// libwayland keeps the pointer to this table, not a copy, so the table must live as long as the
// handles do.
constexpr org_kde_plasma_window_listener kWindowListener = {
    .title_changed = onString,
    .app_id_changed = onAppId,
    .state_changed = onState,
    .virtual_desktop_changed = onInt,
    .themed_icon_name_changed = onString,
    .unmapped = onUnmapped,
    .initial_state = onInitialState,
    .parent_window = onParent,
    .geometry = onGeometry,
    .icon_changed = onNothing,
    .pid_changed = onUint,
    .virtual_desktop_entered = onString,
    .virtual_desktop_left = onString,
    .application_menu = onMenu,
    .activity_entered = onString,
    .activity_left = onString,
    .resource_name_changed = onString,
};

void watch(PlasmaForegroundApp* owner, org_kde_plasma_window* handle) {
    auto window = std::make_unique<Window>();
    window->owner = owner;
    window->handle = handle;
    // The listener gets the record's heap address, which stays the same when the unique_ptr moves
    // into the vector or the vector grows.
    org_kde_plasma_window_add_listener(handle, &kWindowListener, window.get());
    owner->windowMapped(std::move(window));
}

void onShowDesktop(void*, org_kde_plasma_window_management*, std::uint32_t) {}
// Before version 13 windows are named by number, from 13 on by uuid (KWin sends one event or the other).
void onWindow(void* data, org_kde_plasma_window_management* manager, std::uint32_t id) {
    watch(static_cast<PlasmaForegroundApp*>(data), org_kde_plasma_window_management_get_window(manager, id));
}
void onWindowWithUuid(void* data, org_kde_plasma_window_management* manager, std::uint32_t, const char* uuid) {
    watch(static_cast<PlasmaForegroundApp*>(data), org_kde_plasma_window_management_get_window_by_uuid(manager, uuid));
}
void onStackingOrder(void*, org_kde_plasma_window_management*, wl_array*) {}
void onStackingOrderUuids(void*, org_kde_plasma_window_management*, const char*) {}

constexpr org_kde_plasma_window_management_listener kManagerListener = {
    .show_desktop_changed = onShowDesktop,
    .window = onWindow,
    .stacking_order_changed = onStackingOrder,
    .stacking_order_uuid_changed = onStackingOrderUuids,
    .window_with_uuid = onWindowWithUuid,
};

} // namespace

PlasmaForegroundApp::PlasmaForegroundApp(WaylandConnection& connection) : connection_(connection) {
    manager_ = static_cast<org_kde_plasma_window_management*>(
        connection_.bind(&org_kde_plasma_window_management_interface, 16));
    // Without a manager no window is ever recorded: frontmostAppId() stays empty and status()
    // tells why.
    if (manager_ != nullptr) {
        org_kde_plasma_window_management_add_listener(manager_, &kManagerListener, this);
        // The windows open now arrive at once; a second round trip brings each one's state.
        connection_.roundtrip();
        connection_.roundtrip();
    }
}

PlasmaForegroundApp::~PlasmaForegroundApp() {
    // The window handles go first, while the connection is still usable; members would only be
    // destroyed after this body, too late for the flush below.
    windows_.clear();
    if (manager_ != nullptr) {
        // Frees the client's side only and sends no request to the compositor.
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(manager_));
    }
    connection_.flush();
}

MechanismStatus PlasmaForegroundApp::status() const {
    // Checked first because manager_ stays set after the connection is lost and would still read
    // as available.
    if (!connection_.isOpen()) {
        return MechanismStatus::unavailable(kMechanism, "The Wayland connection is closed: " + connection_.failure() +
                                                            ". App rules that need the app in front cannot work.");
    }
    if (manager_ != nullptr) {
        return MechanismStatus::availableThrough(kMechanism);
    }
    if (KWinFakeInput::isKWin(connection_)) {
        return MechanismStatus::unavailable(kMechanism,
                                            KWinFakeInput::withheldReason("see which window is in front") +
                                                " Until then app rules that need the app in front cannot work.");
    }
    return MechanismStatus::unavailable(kMechanism, "The compositor is not KWin.");
}

std::optional<std::string> PlasmaForegroundApp::frontmostAppId() const {
    // Without the compositor nothing tells which app is in front any more.
    if (!connection_.isOpen()) {
        return std::nullopt;
    }
    // The first match in order of arrival wins: if A and B both count as active for a moment, the
    // one recorded earlier is returned.
    for (const auto& window : windows_) {
        if (window->known && window->active && !window->appId.empty()) {
            return window->appId;
        }
    }
    return std::nullopt;
}

void PlasmaForegroundApp::windowMapped(std::unique_ptr<Window> window) {
    // Nothing is reported here, since a new record is not yet known and so cannot be in front.
    windows_.push_back(std::move(window));
}

void PlasmaForegroundApp::windowChanged(Window&, const std::optional<std::string>& before) {
    // The window itself does not matter: a change to one in the background leaves the overall
    // answer as it was.
    reportIfChanged(before);
}

void PlasmaForegroundApp::windowUnmapped(Window& window) {
    std::optional<std::string> before = frontmostAppId();
    // Matched by address, not by app id, because one app may have several windows open. `window`
    // dangles from here on.
    std::erase_if(windows_, [&window](const auto& entry) { return entry.get() == &window; });
    reportIfChanged(before);
}

} // namespace dorvo
