// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/wayland/WlrForegroundApp.h"

#include "platform/linux/wayland/WaylandConnection.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <algorithm>
#include <wayland-client.h>

namespace dorvo {

// Turns the compositor's toplevel events into a list of windows and derives the app in front from
// it. The manager announces a window through onToplevel, which builds a Toplevel, makes it the
// listener data for its handle and hands ownership to toplevels_. The app id and state events only
// fill the pending fields; "done" copies them into the settled fields, the ones frontmostAppId
// reads. Done and closed take the answer before and after their change, so that a change in it can
// be reported. A Toplevel owns its handle, so removing it from the list also destroys the protocol
// object.
struct WlrForegroundApp::Toplevel {
    WlrForegroundApp* owner = nullptr;
    zwlr_foreign_toplevel_handle_v1* handle = nullptr;
    // As sent so far, and as of the last "done".
    std::string pendingAppId;
    bool pendingActivated = false;
    std::string appId;
    bool activated = false;

    ~Toplevel() {
        if (handle != nullptr) {
            zwlr_foreign_toplevel_handle_v1_destroy(handle);
        }
    }
};

namespace {

using Toplevel = WlrForegroundApp::Toplevel;

void onTitle(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}
void onAppId(void* data, zwlr_foreign_toplevel_handle_v1*, const char* appId) {
    static_cast<Toplevel*>(data)->pendingAppId = appId;
}
void onOutputEnter(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
void onOutputLeave(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
// Each event carries the whole set of states, so the flag starts at false and a window that lost
// the focus is one whose array lacks the activated entry. The size is in bytes: 8 bytes are two
// entries of 4.
void onState(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
    bool activated = false;
    const auto* state = static_cast<const std::uint32_t*>(states->data);
    for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i) {
        activated = activated || state[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
    }
    static_cast<Toplevel*>(data)->pendingActivated = activated;
}
void onDone(void* data, zwlr_foreign_toplevel_handle_v1*) {
    auto* toplevel = static_cast<Toplevel*>(data);
    toplevel->owner->toplevelDone(*toplevel);
}
void onClosed(void* data, zwlr_foreign_toplevel_handle_v1*) {
    auto* toplevel = static_cast<Toplevel*>(data);
    toplevel->owner->toplevelClosed(*toplevel);
}
void onParent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

// libwayland aborts when an event arrives for an empty listener slot, so the events nobody needs
// here still get a function that does nothing.
constexpr zwlr_foreign_toplevel_handle_v1_listener kToplevelListener = {
    .title = onTitle,
    .app_id = onAppId,
    .output_enter = onOutputEnter,
    .output_leave = onOutputLeave,
    .state = onState,
    .done = onDone,
    .closed = onClosed,
    .parent = onParent,
};

void onToplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
    auto* owner = static_cast<WlrForegroundApp*>(data);
    auto toplevel = std::make_unique<Toplevel>();
    toplevel->owner = owner;
    toplevel->handle = handle;
    // The listener must be set inside this handler, before the handle's own events are dispatched,
    // or the first app id and state would be lost. It keeps the raw address, which stays valid
    // when the unique_ptr moves or the vector grows.
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kToplevelListener, toplevel.get());
    owner->toplevelAdded(std::move(toplevel));
}
void onFinished(void* data, zwlr_foreign_toplevel_manager_v1*) {
    static_cast<WlrForegroundApp*>(data)->managerFinished();
}

constexpr zwlr_foreign_toplevel_manager_v1_listener kManagerListener = {
    .toplevel = onToplevel,
    .finished = onFinished,
};

} // namespace

WlrForegroundApp::WlrForegroundApp(WaylandConnection& connection, bool gnome) : connection_(connection), gnome_(gnome) {
    manager_ = static_cast<zwlr_foreign_toplevel_manager_v1*>(
        connection_.bind(&zwlr_foreign_toplevel_manager_v1_interface, 3));
    if (manager_ != nullptr) {
        zwlr_foreign_toplevel_manager_v1_add_listener(manager_, &kManagerListener, this);
        // The toplevels open now arrive at once, with their states.
        connection_.roundtrip();
    }
}

WlrForegroundApp::~WlrForegroundApp() {
    // The handles go first and by hand: left to the member's own destruction, they would be
    // destroyed after the flush below and their requests would stay in the buffer.
    toplevels_.clear();
    if (manager_ != nullptr) {
        zwlr_foreign_toplevel_manager_v1_stop(manager_);
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(manager_));
    }
    connection_.flush();
}

MechanismStatus WlrForegroundApp::status() const {
    if (manager_ != nullptr && connection_.isOpen()) {
        return MechanismStatus::availableThrough(kMechanism);
    }
    // A manager that exists here means the connection is what failed. After managerFinished the
    // pointer is null, so the reasons further down apply instead.
    if (manager_ != nullptr) {
        return MechanismStatus::unavailable(kMechanism, "The Wayland connection is closed: " + connection_.failure() +
                                                            ". App rules that need the app in front cannot work.");
    }
    if (gnome_) {
        return MechanismStatus::unavailable(
            "", "GNOME tells no app which window is in front unless a GNOME Shell extension does; app rules that "
                "need the app in front cannot work here.");
    }
    return MechanismStatus::unavailable(
        kMechanism, "The compositor does not say which window is in front; app rules that need the app in front "
                    "cannot work here.");
}

std::optional<std::string> WlrForegroundApp::frontmostAppId() const {
    // Without the compositor nothing tells which app is in front any more.
    if (!connection_.isOpen()) {
        return std::nullopt;
    }
    for (const auto& toplevel : toplevels_) {
        // An activated window that has sent no app id yet is passed over. If several are
        // activated, the one announced first wins.
        if (toplevel->activated && !toplevel->appId.empty()) {
            return toplevel->appId;
        }
    }
    return std::nullopt;
}

void WlrForegroundApp::toplevelAdded(std::unique_ptr<Toplevel> toplevel) {
    toplevels_.push_back(std::move(toplevel));
}

void WlrForegroundApp::toplevelDone(Toplevel& toplevel) {
    // Must be taken before the fields are overwritten, since frontmostAppId reads those same
    // fields.
    std::optional<std::string> before = frontmostAppId();
    toplevel.appId = toplevel.pendingAppId;
    toplevel.activated = toplevel.pendingActivated;
    reportIfChanged(before);
}

void WlrForegroundApp::toplevelClosed(Toplevel& toplevel) {
    std::optional<std::string> before = frontmostAppId();
    // Compares addresses only, because the Toplevel may already be destroyed while the rest of the
    // list is still being checked. The reference must not be used after this line.
    std::erase_if(toplevels_, [&toplevel](const auto& entry) { return entry.get() == &toplevel; });
    reportIfChanged(before);
}

void WlrForegroundApp::managerFinished() {
    toplevels_.clear();
    wl_proxy_destroy(reinterpret_cast<wl_proxy*>(manager_));
    // Null keeps the destructor from stopping and destroying the manager a second time, and makes
    // status() report the mechanism as unavailable.
    manager_ = nullptr;
    reportChange();
}

} // namespace dorvo
