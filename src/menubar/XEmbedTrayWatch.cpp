// SPDX-License-Identifier: GPL-3.0-or-later
#include "menubar/XEmbedTrayWatch.h"

#include <QAbstractEventDispatcher>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <xcb/xcb.h>

namespace dorvo {

namespace {

// Waits for the server's reply. The 0 (only_if_exists) has the server create a missing atom, so
// the selection can be watched before a tray has ever used its name. A failed request gives
// XCB_ATOM_NONE, on which recheck() does nothing.
xcb_atom_t internAtom(xcb_connection_t* connection, const QByteArray& name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, name.size(), name.constData()), nullptr);
    xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Adds `mask` to the events this client selects on `window`, keeping what it selected before.
void addEventMask(xcb_connection_t* connection, xcb_window_t window, std::uint32_t mask) {
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
    if (attributes == nullptr) {
        return;
    }
    // The server replaces this client's whole mask on a window. Qt shares the connection, so
    // setting `mask` alone would cut off the events Qt selected there.
    std::uint32_t wanted = attributes->your_event_mask | mask;
    std::free(attributes);
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &wanted);
}

} // namespace

XEmbedTrayWatch::XEmbedTrayWatch(QObject* parent) : QObject(parent) {
    // Null off X11. connection_ then stays null, which turns recheck(), the event filter and the
    // destructor's removal into no-ops.
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr) {
        return;
    }
    auto* connection = x11->connection();
    int screenNumber = 0;
    char* host = nullptr;
    int displayNumber = 0;
    // A null name reads DISPLAY, and 0 means it could not be parsed. With ":0.1" the screen number
    // is 1, so the second root is taken and the selection is _NET_SYSTEM_TRAY_S1.
    if (xcb_parse_display(nullptr, &host, &displayNumber, &screenNumber) == 0) {
        screenNumber = 0;
    }
    std::free(host);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    if (screens.rem == 0) {
        return;
    }
    connection_ = connection;
    root_ = screens.data->root;
    selection_ = internAtom(connection, "_NET_SYSTEM_TRAY_S" + QByteArray::number(screenNumber));
    manager_ = internAtom(connection, "MANAGER");
    // A tray announces itself to the root window's structure listeners.
    addEventMask(connection, root_, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    QCoreApplication::instance()->installNativeEventFilter(this);
    // Asked only after the root's events are selected, so a tray arriving after this query is
    // still announced. changed() emitted from here reaches nobody, as no one can be connected yet:
    // the creator reads present() instead.
    recheck();
}

XEmbedTrayWatch::~XEmbedTrayWatch() {
    if (connection_ != nullptr && QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

void XEmbedTrayWatch::recheck() {
    auto* connection = static_cast<xcb_connection_t*>(connection_);
    if (connection == nullptr || selection_ == XCB_ATOM_NONE) {
        return;
    }
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection_), nullptr);
    xcb_window_t owner = reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
    std::free(reply);
    // Repeated news about the same owner ends here, so changed() is not emitted for it.
    if (owner == owner_) {
        return;
    }
    owner_ = owner;
    if (owner != XCB_WINDOW_NONE) {
        // Its destruction is how a tray that quits or crashes goes away.
        addEventMask(connection, owner, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
        // It may have gone between the two requests.
        xcb_get_selection_owner_reply_t* again =
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection_), nullptr);
        // A window destroyed before its events were selected sends no DestroyNotify, so without
        // this second answer present() would stay true for a dead tray.
        owner_ = again ? again->owner : xcb_window_t(XCB_WINDOW_NONE);
        std::free(again);
    }
    xcb_flush(connection);
    emit changed();
}

bool XEmbedTrayWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || connection_ == nullptr) {
        return false;
    }
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client, as MANAGER messages are: 161 & 0x7f gives
    // 33, XCB_CLIENT_MESSAGE.
    switch (event->response_type & 0x7f) {
    case XCB_CLIENT_MESSAGE: {
        auto* client = reinterpret_cast<xcb_client_message_event_t*>(event);
        // The second data word of a MANAGER message names the selection taken, so managers of
        // other selections or screens are ignored.
        if (client->window == root_ && client->type == manager_ && client->format == 32 &&
            client->data.data32[1] == selection_) {
            recheck();
        }
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        auto* destroyed = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
        // Qt's windows report on this connection too, so only the tray's own window counts.
        if (owner_ != 0 && destroyed->window == owner_) {
            recheck();
        }
        break;
    }
    default:
        break;
    }
    // Qt's own tray icon listens to the same events.
    return false;
}

} // namespace dorvo
