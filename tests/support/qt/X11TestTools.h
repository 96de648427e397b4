// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/DisplayGeometry.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <ostream>

namespace dorvo::testing {

// Runs a command-line tool of the test rig (xdotool, xrandr) on the test's X server and waits for it. True
// when it ran and exited with 0; `output` gets what it printed on standard output.
bool runTool(const QString& program, const QStringList& arguments, QString* output = nullptr);

// Runs the Qt event loop for `duration` (never a bare sleep: the backends' sockets are read meanwhile).
void spinEventLoop(std::chrono::milliseconds duration);

// Whether another X client could grab the key `keysymName` (an Xlib keysym name such as "w") with exactly
// `modifiers` (core modifier mask bits) on the root window now; the trial grab is let go at once.
bool othersCanGrabKey(const char* keysymName, unsigned modifiers);

// A passive grab of a key with exactly `modifiers` on the root window, held by another X client for as long
// as this object lives.
class ForeignKeyGrab {
public:
    ForeignKeyGrab(const char* keysymName, unsigned modifiers);
    ~ForeignKeyGrab();
    ForeignKeyGrab(const ForeignKeyGrab&) = delete;
    ForeignKeyGrab& operator=(const ForeignKeyGrab&) = delete;

private:
    void* display_;
};

// Seconds on the monotonic clock, the time base of the idle times.
double monotonicSeconds();

} // namespace dorvo::testing

namespace dorvo {

// Readable failure messages for the geometry the backends answer.
void PrintTo(const DisplayPoint& point, std::ostream* out);
void PrintTo(const DisplayRect& rect, std::ostream* out);

} // namespace dorvo
