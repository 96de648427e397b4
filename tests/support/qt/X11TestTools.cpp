// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/qt/X11TestTools.h"

#include "support/qt/PrivateBus.h"

#include <QElapsedTimer>
#include <QProcess>
#include <X11/Xlib.h>

namespace dorvo::testing {

bool runTool(const QString& program, const QStringList& arguments, QString* output) {
    QProcess process;
    process.start(program, arguments);
    // Also false when the program could not be started. After a timeout the tool is killed and
    // waited for, and `output` stays untouched; a tool that ends with a failing code still fills
    // it.
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    if (output != nullptr) {
        *output = QString::fromUtf8(process.readAllStandardOutput());
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void spinEventLoop(std::chrono::milliseconds duration) {
    QElapsedTimer timer;
    timer.start();
    // The timer is the condition, and the extra second keeps the timeout from ending the wait
    // first: for 200 ms the limit is 1200 ms.
    waitUntil([&] { return timer.elapsed() >= duration.count(); }, duration + std::chrono::seconds(1));
}

namespace {

// Xlib's error handler is a plain function for the whole process, so it leaves its result in a
// variable that othersCanGrabKey() clears beforehand.
int lastError = 0;

int recordError(Display*, XErrorEvent* error) {
    lastError = error->error_code;
    return 0;
}

} // namespace

bool othersCanGrabKey(const char* keysymName, unsigned modifiers) {
    // A connection of its own makes this a separate client to the server, so grabs held by the
    // test process's other connections count as foreign.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return false;
    }
    KeyCode keycode = XKeysymToKeycode(display, XStringToKeysym(keysymName));
    lastError = 0;
    XErrorHandler previous = XSetErrorHandler(&recordError);
    XGrabKey(display, keycode, modifiers, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
    // Requests are buffered and errors arrive later. The sync waits until the server has handled
    // the grab, so lastError is settled when it is read.
    XSync(display, False);
    bool granted = lastError == 0;
    XUngrabKey(display, keycode, modifiers, DefaultRootWindow(display));
    XSync(display, False);
    // Put back only after the second sync, so that an error from the ungrab still meets
    // recordError() and not Xlib's default handler, which ends the process.
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return granted;
}

ForeignKeyGrab::ForeignKeyGrab(const char* keysymName, unsigned modifiers) : display_(XOpenDisplay(nullptr)) {
    auto* display = static_cast<Display*>(display_);
    KeyCode keycode = XKeysymToKeycode(display, XStringToKeysym(keysymName));
    XGrabKey(display, keycode, modifiers, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
    // The grab is in force at the server when the constructor returns.
    XSync(display, False);
}

ForeignKeyGrab::~ForeignKeyGrab() {
    // Closing the connection releases its grabs, so no separate ungrab is needed.
    XCloseDisplay(static_cast<Display*>(display_));
}

double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace dorvo::testing

namespace dorvo {

// GoogleTest finds PrintTo through the argument's namespace, so both overloads must stay in dorvo,
// beside the types.
void PrintTo(const DisplayPoint& point, std::ostream* out) {
    *out << "(" << point.x << ", " << point.y << ")";
}

void PrintTo(const DisplayRect& rect, std::ostream* out) {
    *out << "(" << rect.x << ", " << rect.y << ", " << rect.width << " x " << rect.height << ")";
}

} // namespace dorvo
