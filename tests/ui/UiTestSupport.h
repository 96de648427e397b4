#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdlib>

namespace dorvo::testing {

// A python peer of tests/peers.
inline QString peerScript(const QString& name) {
    return qEnvironmentVariable("DORVO_SOURCE_DIR") + QStringLiteral("/tests/peers/") + name;
}

// Runs xdotool on the test's X server (real input through XTEST) and waits for it; true when it succeeded.
inline bool xdotool(const QStringList& arguments) {
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// Runs the event loop for `milliseconds`.
inline void pause(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Where the tests leave pictures to look at: $DORVO_SCREENSHOT_DIR, else none.
inline QString screenshotFolder() {
    QString folder = qEnvironmentVariable("DORVO_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
    }
    return folder;
}

} // namespace dorvo::testing
