#pragma once

#include <QString>
#include <QStringList>
#include <chrono>

namespace dorvo::testing {

// Runs a command-line tool of the test rig (xdotool, xrandr) on the test's X server and waits for it. True
// when it ran and exited with 0; `output` gets what it printed on standard output.
bool runTool(const QString& program, const QStringList& arguments, QString* output = nullptr);

// Runs the Qt event loop for `duration` (never a bare sleep: the backends' sockets are read meanwhile).
void spinEventLoop(std::chrono::milliseconds duration);

// Seconds on the monotonic clock, the time base of the idle times.
double monotonicSeconds();

} // namespace dorvo::testing
