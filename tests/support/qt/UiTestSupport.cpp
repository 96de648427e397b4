// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/qt/UiTestSupport.h"

#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

namespace dorvo::testing {

QString peerScript(const QString& name) {
    return qEnvironmentVariable("DORVO_SOURCE_DIR") + QStringLiteral("/tests/peers/") + name;
}

bool xdotool(const QStringList& arguments) {
    // execute() gives a negative number when the program cannot start or crashes, so those count
    // as failure like any nonzero exit code.
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

void pause(int milliseconds) {
    QEventLoop loop;
    // The timer fires inside exec(), so other events of this thread are handled during the pause.
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

QString screenshotFolder() {
    QString folder = qEnvironmentVariable("DORVO_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
    }
    return folder;
}

QString renderFolder() {
    // An empty name means that DORVO_SCREENSHOT_DIR is unset or empty; only then is the temporary
    // folder used.
    QString folder = screenshotFolder();
    if (folder.isEmpty()) {
        folder = QDir::temp().filePath(QStringLiteral("dorvo-panel-pictures"));
        QDir().mkpath(folder);
    }
    return folder;
}

} // namespace dorvo::testing
