// SPDX-License-Identifier: GPL-3.0-or-later
#include "WaylandRig.h"

#include "support/qt/PrivateBus.h"

#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace dorvo::testing {

// Points tests at a compositor through environment variables and runs the pointer-logging program
// as a child process whose standard output is parsed line by line. Output collects in `pending_`;
// each complete line is added to `transcript_` and may update the flags, counters or positions
// that the waiting methods poll. The name "sway" makes this method read DORVO_TEST_SWAY_DISPLAY.
// An unset variable records a failure without stopping the test, so the caller still receives an
// empty string.
QString Compositor::display() const {
    QString variable = "DORVO_TEST_" + QString::fromStdString(name).toUpper() + "_DISPLAY";
    QString socket = qEnvironmentVariable(variable.toUtf8().constData());
    if (socket.isEmpty()) {
        ADD_FAILURE() << variable.toStdString() << " is not set: run the tests through scripts/test, which starts "
                      << name << " headless";
    }
    return socket;
}

QDBusConnection Compositor::bus(const QString& connectionName) const {
    QString variable = "DORVO_TEST_" + QString::fromStdString(name).toUpper() + "_BUS";
    QString address = qEnvironmentVariable(variable.toUtf8().constData());
    if (address.isEmpty()) {
        return QDBusConnection::sessionBus();
    }
    // Qt keeps connections by name, so callers passing the same `connectionName` share one.
    return QDBusConnection::connectToBus(address, connectionName);
}

QByteArray Compositor::swaySocket() const {
    if (name != "sway") {
        return {};
    }
    QByteArray socket = qgetenv("DORVO_TEST_SWAY_SOCKET");
    if (socket.isEmpty()) {
        ADD_FAILURE() << "DORVO_TEST_SWAY_SOCKET is not set: run the tests through scripts/test, which starts sway";
    }
    return socket;
}

std::string compositorName(const Compositor& compositor) {
    return compositor.name;
}

PointerLogWindow::PointerLogWindow(const QString& display) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("WAYLAND_DISPLAY", display);
    process_.setProcessEnvironment(environment);
    // Errors go straight to the test's own error output, which keeps them out of the lines parsed
    // below.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { readLines(); });
    process_.start(DORVO_POINTER_LOG_WINDOW, {});
}

PointerLogWindow::~PointerLogWindow() {
    process_.kill();
    process_.waitForFinished(5000);
}

// A read may end in the middle of a line, so the rest waits in `pending_`: "motion 12 3" followed
// by "4\nen" yields "motion 12 34" and leaves "en".
void PointerLogWindow::readLines() {
    pending_ += process_.readAllStandardOutput();
    int end = 0;
    while ((end = pending_.indexOf('\n')) >= 0) {
        QString line = QString::fromUtf8(pending_.left(end));
        pending_.remove(0, end + 1);
        transcript_ += line + "\n";
        QStringList words = line.split(' ');
        if (words.value(0) == "ready") {
            ready_ = true;
        } else if (words.value(0) == "enter") {
            entered_ = true;
        } else if (words.value(0) == "inhibiting") {
            ++inhibiting_;
        } else if (words.value(0) == "released") {
            ++released_;
        } else if (words.value(0) == "cannot") {
            refused_ = true;
        } else if (words.value(0) == "motion" && words.size() == 3) {
            positions_.push_back(DisplayPoint{words[1].toDouble(), words[2].toDouble()});
        }
    }
}

bool PointerLogWindow::waitReady() {
    // A process that exits early ends the wait at once, and the final `ready_` turns that into
    // false.
    return waitUntil([this] { return ready_ || process_.state() == QProcess::NotRunning; }) && ready_;
}

bool PointerLogWindow::inhibitIdle() {
    // Counting replies ties the answer to this request: with one earlier "inhibiting", only a
    // second one succeeds. Clearing `refused_` keeps an old refusal from ending the wait.
    int before = inhibiting_;
    refused_ = false;
    process_.write("inhibit\n");
    return waitUntil([&] { return inhibiting_ > before || refused_; }) && inhibiting_ > before;
}

bool PointerLogWindow::releaseIdle() {
    int before = released_;
    refused_ = false;
    process_.write("release\n");
    return waitUntil([&] { return released_ > before || refused_; }) && released_ > before;
}

bool PointerLogWindow::entered() {
    readLines();
    return entered_;
}

const std::vector<DisplayPoint>& PointerLogWindow::positions() {
    readLines();
    return positions_;
}

bool PointerLogWindow::waitForPositionsBeyond(std::size_t count, std::chrono::milliseconds timeout) {
    // With `count` at 4, the fifth motion ends the wait.
    return waitUntil([this, count] { return positions().size() > count; }, timeout);
}

} // namespace dorvo::testing
