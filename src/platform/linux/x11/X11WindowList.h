// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/linux/qt/WindowList.h"

#include <QObject>
#include <map>
#include <string>

class QSocketNotifier;
struct xcb_connection_t;

namespace dorvo {

// The window manager's windows on an X server, read on an xcb connection of our own, its events through a
// QSocketNotifier. While watching, property changes are selected on the root window (_NET_CLIENT_LIST,
// _NET_ACTIVE_WINDOW) and on the listed windows (WM_CLASS, _GTK_APPLICATION_ID, _NET_WM_PID,
// WM_CLIENT_MACHINE: a client may set them after mapping); otherwise nothing is selected on the server.
// Main thread only.
class X11WindowList : public QObject, public WindowList {
public:
    // `displayName` as xcb_connect takes it (nullptr: $DISPLAY).
    explicit X11WindowList(const char* displayName);
    ~X11WindowList() override;

    bool connected() const override { return connection_ != nullptr; }
    WindowListing read(bool watch) override;
    void stopWatching() override;
    void setHandlers(std::function<void()> changed, std::function<void()> lost) override;
    int eventsReadForTesting() const override { return eventsRead_; }

private:
    void readEvents();
    void dropConnection();
    // Selects property changes on the root window and `windows` (and none elsewhere); nothing when `windows`
    // is absent.
    void select(const std::optional<std::vector<std::uint32_t>>& windows);
    std::vector<std::uint32_t> readWindowList(std::uint32_t atom) const;
    std::vector<ListedWindow> readWindows(const std::vector<std::uint32_t>& windows) const;

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::map<std::string, std::uint32_t> atoms_;
    QSocketNotifier* notifier_ = nullptr;
    std::function<void()> changed_;
    std::function<void()> lost_;
    // The client windows whose property changes are selected now.
    std::vector<std::uint32_t> selectedWindows_;
    bool rootSelected_ = false;
    int eventsRead_ = 0;
};

} // namespace dorvo
