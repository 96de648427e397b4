// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/wayland/WaylandConnection.h"

#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <wayland-client.h>

namespace dorvo {

namespace {

// `data` is the connection's `globals_`, handed over with the listener. With two wl_seat globals
// named 5 and 9, announced in that order, try_emplace keeps 5 and ignores 9.
void onGlobal(void* data, wl_registry*, std::uint32_t name, const char* interface, std::uint32_t version) {
    auto* globals = static_cast<std::map<std::string, WaylandConnection::Global, std::less<>>*>(data);
    // The first global of an interface is the one bound (a second wl_seat is not used).
    globals->try_emplace(interface, WaylandConnection::Global{name, version});
}

void onGlobalRemove(void* data, wl_registry*, std::uint32_t name) {
    auto* globals = static_cast<std::map<std::string, WaylandConnection::Global, std::less<>>*>(data);
    // The removal event carries only the number, so the map is searched by value. Removing a
    // global that was not stored changes nothing, and a duplicate ignored earlier does not take
    // the place of a removed one.
    std::erase_if(*globals, [name](const auto& entry) { return entry.second.name == name; });
}

// libwayland keeps the pointer to the listener rather than a copy, so it needs static lifetime.
constexpr wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};

} // namespace

WaylandConnection::WaylandConnection(const char* displayName) {
    display_ = wl_display_connect(displayName);
    if (display_ == nullptr) {
        failure_ = "no Wayland display to connect to";
        return;
    }
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &kRegistryListener, &globals_);
    // Blocks until the compositor has answered, by which time onGlobal has filled `globals_`.
    // Callers can therefore look up interfaces as soon as the constructor returns.
    if (wl_display_roundtrip(display_) < 0) {
        noteLost();
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(wl_display_get_fd(display_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readEvents(); });
}

WaylandConnection::~WaylandConnection() {
    // The notifier goes first because it watches the descriptor that wl_display_disconnect closes.
    // The registry is a proxy of the display and must be destroyed before it.
    notifier_.reset();
    if (registry_ != nullptr) {
        wl_registry_destroy(registry_);
    }
    if (display_ != nullptr) {
        wl_display_disconnect(display_);
    }
}

std::optional<WaylandConnection::Global> WaylandConnection::global(std::string_view interface) const {
    auto found = globals_.find(interface);
    // The map keeps its entries after a loss, so the open check is what stops a bind on a dead
    // connection.
    if (!isOpen() || found == globals_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void* WaylandConnection::bind(const wl_interface* interface, std::uint32_t maxVersion) {
    std::optional<Global> offered = global(interface->name);
    if (!offered) {
        return nullptr;
    }
    // Asking for more than the compositor offers is a protocol error, which ends the connection.
    // Offered 4, `maxVersion` 2 and a library that knows 3 give version 2.
    std::uint32_t version = std::min({offered->version, maxVersion, static_cast<std::uint32_t>(interface->version)});
    return wl_registry_bind(registry_, offered->name, interface, version);
}

bool WaylandConnection::roundtrip() {
    if (!isOpen()) {
        return false;
    }
    if (wl_display_roundtrip(display_) < 0) {
        noteLost();
        return false;
    }
    return true;
}

void WaylandConnection::flush() {
    if (!isOpen()) {
        return;
    }
    // A full socket (EAGAIN) is sent later, when the event loop reads next; anything else is a lost compositor.
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
        noteLost();
    }
}

void WaylandConnection::readPending() {
    if (!isOpen()) {
        return;
    }
    flush();
    pollfd socket{wl_display_get_fd(display_), POLLIN, 0};
    // The zero timeout means this does not wait. With nothing on the socket, events that an
    // earlier call read but did not handle are still dispatched.
    if (poll(&socket, 1, 0) > 0) {
        readEvents();
    } else if (wl_display_dispatch_pending(display_) < 0) {
        noteLost();
    }
}

void WaylandConnection::readEvents() {
    if (!isOpen()) {
        return;
    }
    // Events another call already queued are handled first; then what waits on the socket is read and handled.
    while (wl_display_prepare_read(display_) != 0) {
        if (wl_display_dispatch_pending(display_) < 0) {
            noteLost();
            return;
        }
    }
    // Reading only queues the events; the dispatch runs their listeners. The flush afterwards
    // sends requests those listeners made.
    if (wl_display_read_events(display_) < 0 || wl_display_dispatch_pending(display_) < 0) {
        noteLost();
        return;
    }
    flush();
}

void WaylandConnection::noteLost() {
    if (lost_) {
        return;
    }
    // Set before the handlers run, so a handler that calls back into the connection cannot start a
    // second round.
    lost_ = true;
    int error = wl_display_get_error(display_);
    if (error == EPROTO) {
        const wl_interface* interface = nullptr;
        std::uint32_t id = 0;
        std::uint32_t code = wl_display_get_protocol_error(display_, &interface, &id);
        failure_ = std::string("the compositor ended the connection (protocol error ") + std::to_string(code) + " on " +
                   (interface != nullptr ? interface->name : "the display") + ")";
    } else {
        failure_ = "the compositor went away";
    }
    if (notifier_) {
        // A closed socket stays readable and would wake the event loop endlessly. The notifier is
        // disabled rather than deleted, as this may run inside its own signal.
        notifier_->setEnabled(false);
    }
    for (const auto& handler : onLost_) {
        handler();
    }
}

} // namespace dorvo
