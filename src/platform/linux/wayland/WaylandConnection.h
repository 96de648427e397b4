// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct wl_display;
struct wl_registry;
struct wl_interface;
class QSocketNotifier;

namespace dorvo {

// A wl_display connection of the backends' own (never the toolkit's), read on the Qt event loop through a
// socket notifier. It lists the compositor's globals once, at connection, and binds them on request. A
// compositor that goes away or ends the connection for a protocol error leaves it closed: `isOpen()` turns
// false and the backends report their mechanism gone. Main thread only.
class WaylandConnection {
public:
    struct Global {
        std::uint32_t name = 0;
        std::uint32_t version = 0;
    };

    // Connects to `displayName` (a socket name in $XDG_RUNTIME_DIR or an absolute path; nullptr:
    // $WAYLAND_DISPLAY) and reads the globals. `isOpen()` tells whether it worked.
    explicit WaylandConnection(const char* displayName = nullptr);
    ~WaylandConnection();
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    bool isOpen() const { return display_ != nullptr && !lost_; }
    wl_display* display() const { return display_; }
    // Why the connection is not open ("no Wayland display", the compositor's protocol error...); empty while open.
    const std::string& failure() const { return failure_; }

    // The compositor's global of `interface`, if it offers one to this client.
    std::optional<Global> global(std::string_view interface) const;
    // Binds the global of `interface` at the lower of `maxVersion` and the compositor's version; null when
    // the compositor does not offer it. The caller owns the proxy.
    void* bind(const wl_interface* interface, std::uint32_t maxVersion);

    // Sends what is queued and waits until the compositor has handled it, dispatching the events that come
    // back. False once the connection is lost.
    bool roundtrip();
    // Sends the requests queued so far without waiting.
    void flush();
    // Handles the events that have already arrived, without waiting for more (for answers that must not
    // wait for the event loop).
    void readPending();
    // Runs `handler` once when the connection is lost (each handler added, in the order added). It may run from
    // inside a call to this connection: a handler that touches more than its own state defers the work to the
    // event loop.
    void onLost(std::function<void()> handler) { onLost_.push_back(std::move(handler)); }

private:
    void readEvents();
    void noteLost();

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    std::map<std::string, Global, std::less<>> globals_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<std::function<void()>> onLost_;
    bool lost_ = false;
    std::string failure_;
};

} // namespace dorvo
