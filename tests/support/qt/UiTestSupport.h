// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace dorvo::testing {

// A python peer of tests/peers.
QString peerScript(const QString& name);

// Runs xdotool on the test's X server (real input through XTEST) and waits for it; true when it succeeded.
bool xdotool(const QStringList& arguments);

// Runs the event loop for `milliseconds`.
void pause(int milliseconds);

// Where the tests leave pictures to look at: $DORVO_SCREENSHOT_DIR (made when missing), else none (empty).
QString screenshotFolder();
// Where the tests that always render pictures put them: $DORVO_SCREENSHOT_DIR, else a folder in the temporary
// directory; made when missing.
QString renderFolder();

} // namespace dorvo::testing
