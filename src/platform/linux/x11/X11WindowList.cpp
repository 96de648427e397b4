// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/x11/X11WindowList.h"

#include <QSocketNotifier>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <xcb/xcb.h>

namespace dorvo {

namespace {

// Longest property read, in 32-bit units (WM_CLASS and application IDs are far shorter; a client list of
// 16384 windows fits).
constexpr std::uint32_t kMaximumPropertyUnits = 16384;

struct Reply {
    xcb_get_property_reply_t* reply = nullptr;
    ~Reply() { std::free(reply); }
    std::string_view bytes() const {
        if (reply == nullptr || reply->format != 8) {
            return {};
        }
        return {static_cast<const char*>(xcb_get_property_value(reply)),
                static_cast<std::size_t>(xcb_get_property_value_length(reply))};
    }
    std::vector<std::uint32_t> words() const {
        if (reply == nullptr || reply->format != 32) {
            return {};
        }
        auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        return {values, values + xcb_get_property_value_length(reply) / 4};
    }
};

void take(xcb_connection_t* connection, xcb_get_property_cookie_t cookie, Reply& into) {
    xcb_generic_error_t* error = nullptr;
    into.reply = xcb_get_property_reply(connection, cookie, &error);
    std::free(error);
}

} // namespace

X11WindowList::X11WindowList(const char* displayName) {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(displayName, &screenNumber);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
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
    // Root and window events are selected only while watching (select).
    std::vector<xcb_intern_atom_cookie_t> cookies;
    for (const char* name : names) {
        cookies.push_back(xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name));
    }
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection_, cookies[i], nullptr);
        atoms_[names[i]] = reply != nullptr ? reply->atom : std::uint32_t{XCB_ATOM_NONE};
        std::free(reply);
    }

    notifier_ = new QSocketNotifier(xcb_get_file_descriptor(connection_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &X11WindowList::readEvents);
}

X11WindowList::~X11WindowList() {
    delete notifier_;
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
    }
}

void X11WindowList::setHandlers(std::function<void()> changed, std::function<void()> lost) {
    changed_ = std::move(changed);
    lost_ = std::move(lost);
}

void X11WindowList::readEvents() {
    // A change handler reads again, making round trips during which new events may be queued without the
    // socket waking us again, so the queue is drained until a pass brings nothing new. After a few passes the
    // rest waits for the next turn of the event loop, so a busy window manager cannot hold the main thread.
    for (int pass = 0; connection_ != nullptr; ++pass) {
        bool relevant = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            ++eventsRead_;
            if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY && rootSelected_) {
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
        if (xcb_connection_has_error(connection_) != 0) {
            dropConnection();
            if (lost_) {
                lost_();
            }
            return;
        }
        if (!relevant) {
            return;
        }
        if (pass == 4) {
            QMetaObject::invokeMethod(this, &X11WindowList::readEvents, Qt::QueuedConnection);
            return;
        }
        if (changed_) {
            changed_();
        }
    }
}

void X11WindowList::dropConnection() {
    notifier_->setEnabled(false);
    notifier_->deleteLater();
    notifier_ = nullptr;
    xcb_disconnect(connection_);
    connection_ = nullptr;
    selectedWindows_.clear();
    rootSelected_ = false;
}

void X11WindowList::stopWatching() {
    select(std::nullopt);
}

void X11WindowList::select(const std::optional<std::vector<std::uint32_t>>& windows) {
    if (connection_ == nullptr) {
        return;
    }
    const std::uint32_t on = XCB_EVENT_MASK_PROPERTY_CHANGE;
    const std::uint32_t off = 0;
    if (windows.has_value() != rootSelected_) {
        rootSelected_ = windows.has_value();
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, rootSelected_ ? &on : &off);
    }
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
    xcb_flush(connection_);
}

std::vector<std::uint32_t> X11WindowList::readWindowList(std::uint32_t atom) const {
    Reply reply;
    take(connection_, xcb_get_property(connection_, 0, root_, atom, XCB_ATOM_WINDOW, 0, kMaximumPropertyUnits), reply);
    return reply.words();
}

std::vector<ListedWindow> X11WindowList::readWindows(const std::vector<std::uint32_t>& windows) const {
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
    std::vector<ListedWindow> infos;
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        const Cookies& cookie = cookies[i];
        Reply wmClass, applicationId, pid, machine;
        take(connection_, cookie.wmClass, wmClass);
        take(connection_, cookie.applicationId, applicationId);
        take(connection_, cookie.pid, pid);
        take(connection_, cookie.machine, machine);
        ListedWindow info;
        info.id = windows[i];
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
        if (auto words = pid.words(); !words.empty() && words[0] <= 0x7FFFFFFF) {
            info.pid = static_cast<int>(words[0]);
        }
        infos.push_back(std::move(info));
    }
    return infos;
}

WindowListing X11WindowList::read(bool watch) {
    WindowListing listing;
    if (connection_ == nullptr) {
        return listing;
    }
    auto clients = readWindowList(atoms_.at("_NET_CLIENT_LIST"));
    auto active = readWindowList(atoms_.at("_NET_ACTIVE_WINDOW"));
    if (!active.empty() && active[0] != XCB_WINDOW_NONE) {
        listing.active = active[0];
        listing.activeListed = std::find(clients.begin(), clients.end(), active[0]) != clients.end();
        if (!listing.activeListed) {
            clients.push_back(active[0]);
        }
    }
    // Changes to the windows' properties are watched before they are read, so none falls in between.
    if (watch) {
        select(clients);
    }
    listing.windows = readWindows(clients);
    if (watch) {
        // The round trips above may have queued window events without the socket waking the notifier again:
        // look at the queue once control is back in the event loop.
        QMetaObject::invokeMethod(this, &X11WindowList::readEvents, Qt::QueuedConnection);
    }
    return listing;
}

} // namespace dorvo
