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

int onIOError(Display*) {
    X11ServerLoss::end();
}

// Qt's xcb connection says this when its connection breaks, right before it calls exit(1): the process would
// then run its static destructors under objects that still use the dead connection.
void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (lastWordsNow != nullptr && type == QtWarningMsg && message.contains(QLatin1String("X11 connection broke"))) {
        X11ServerLoss::end();
    }
    if (messageHandlerBefore != nullptr) {
        messageHandlerBefore(type, context, message);
    }
}

} // namespace

X11ServerLoss::X11ServerLoss(std::function<void()> lastWords) {
    lastWordsNow = new std::function<void()>(std::move(lastWords));
    ioHandlerBefore = XSetIOErrorHandler(&onIOError);
    messageHandlerBefore = qInstallMessageHandler(&onQtMessage);
}

X11ServerLoss::~X11ServerLoss() {
    qInstallMessageHandler(messageHandlerBefore);
    XSetIOErrorHandler(ioHandlerBefore);
    delete lastWordsNow;
    lastWordsNow = nullptr;
}

void X11ServerLoss::end() {
    // A second loss seen while the last words run (they may touch X too) ends at once.
    if (!ending) {
        ending = true;
        (void)!::write(STDERR_FILENO, kMessage, std::strlen(kMessage));
        if (lastWordsNow != nullptr && *lastWordsNow) {
            (*lastWordsNow)();
        }
    }
    ::_exit(1);
}

} // namespace dorvo
