// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dorvo {

// A window as the window manager lists it, with what names its app.
struct ListedWindow {
    std::uint32_t id = 0;
    std::string instance;      // WM_CLASS, first string
    std::string className;     // WM_CLASS, second string
    std::string applicationId; // _GTK_APPLICATION_ID
    std::string machine;       // WM_CLIENT_MACHINE
    int pid = 0;               // _NET_WM_PID
};

// The listed windows (_NET_CLIENT_LIST), then the active one (_NET_ACTIVE_WINDOW) when the list lacks it.
struct WindowListing {
    std::vector<ListedWindow> windows;
    std::optional<std::uint32_t> active;
    bool activeListed = false;
};

// The desktop's windows, read on a display-server connection of the implementation's own (X11's, XWayland's on
// a Wayland session); the workspace matches them to apps. Main thread only; handlers run on the main thread.
class WindowList {
public:
    virtual ~WindowList() = default;

    // Whether the server can be read (false once it went away).
    virtual bool connected() const = 0;
    // The windows now; nothing when not connected. With `watch`, changes to the list, to the active window and
    // to what names the listed windows' apps are watched from now on (selected before the properties are read,
    // so none falls in between) and reported to the `changed` handler.
    virtual WindowListing read(bool watch) = 0;
    // Watches nothing more: no change is reported until the next read with `watch`.
    virtual void stopWatching() = 0;
    // `changed` runs when a watched change arrived; it may read again (what arrives meanwhile is looked at once
    // it returns). `lost` runs once when the server went away.
    virtual void setHandlers(std::function<void()> changed, std::function<void()> lost) = 0;
    // How many events the list has read (each one a wake-up when it came alone).
    virtual int eventsReadForTesting() const = 0;
};

} // namespace dorvo
