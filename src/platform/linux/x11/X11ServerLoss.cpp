// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/x11/X11ServerLoss.h"

#include <QString>
#include <QtGlobal>
#include <X11/Xlib.h>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace dorvo {

namespace {

// The one installed handling (main thread only, like every X use here).
std::function<void()>* lastWordsNow = nullptr;
XIOErrorHandler ioHandlerBefore = nullptr;
QtMessageHandler messageHandlerBefore = nullptr;
bool ending = false;
bool survivesNow = false;
bool xWaylandLossTold = false;

void say(const char* line) {
    (void)!::write(STDERR_FILENO, line, std::strlen(line));
}

// Whether the program outlives its X server: only XWayland beside a compositor, and the toolkit not on it.
bool outlivesXServer() {
    return lastWordsNow != nullptr && survivesNow;
}

int onIOError(Display*) {
    if (!outlivesXServer()) {
        X11ServerLoss::end();
    }
    // Xlib goes on to the connection's exit handler (connectionLost), which lets it go quiet.
    if (!xWaylandLossTold) {
        xWaylandLossTold = true;
        say(X11ServerLoss::kXWaylandMessage);
    }
    return 0;
}

// Qt says this when its connection to the display server breaks, right before it ends the process itself: the
// process would then run its static destructors (X11) or end without saving (Wayland).
void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (lastWordsNow != nullptr && type == QtWarningMsg) {
        if (message.contains(QLatin1String("X11 connection broke"))) {
            X11ServerLoss::end();
        }
        if (message.startsWith(QLatin1String("The Wayland connection broke")) ||
            message.startsWith(QLatin1String("The Wayland connection experienced a fatal error"))) {
            X11ServerLoss::endForWayland();
        }
    }
    if (messageHandlerBefore != nullptr) {
        messageHandlerBefore(type, context, message);
    }
}

[[noreturn]] void endSaying(const char* line) {
    // A second loss seen while the last words run (they may touch X too) ends at once.
    if (!ending) {
        ending = true;
        say(line);
        if (lastWordsNow != nullptr && *lastWordsNow) {
            (*lastWordsNow)();
        }
    }
    ::_exit(1);
}

} // namespace

X11ServerLoss::X11ServerLoss(std::function<void()> lastWords, bool outlivesXWayland) {
    lastWordsNow = new std::function<void()>(std::move(lastWords));
    survivesNow = outlivesXWayland;
    ioHandlerBefore = XSetIOErrorHandler(&onIOError);
    messageHandlerBefore = qInstallMessageHandler(&onQtMessage);
}

X11ServerLoss::~X11ServerLoss() {
    qInstallMessageHandler(messageHandlerBefore);
    XSetIOErrorHandler(ioHandlerBefore);
    delete lastWordsNow;
    lastWordsNow = nullptr;
    survivesNow = false;
}

void X11ServerLoss::end() {
    endSaying(kMessage);
}

void X11ServerLoss::endForWayland() {
    endSaying(kWaylandMessage);
}

void X11ServerLoss::connectionLost() {
    if (!outlivesXServer()) {
        end();
    }
}

} // namespace dorvo
