// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/qt/OwnXServer.h"

#include "support/qt/PrivateBus.h"

#include <QProcessEnvironment>

namespace dorvo::testing {

using namespace std::chrono_literals;

OwnXServer::~OwnXServer() {
    process_.kill();
    process_.waitForFinished(5000);
}

bool OwnXServer::start() {
    process_.setProgram(QStringLiteral("Xvfb"));
    process_.setArguments(
        {"-displayfd", "1", "-noreset", "-screen", "0", "1280x800x24", "+extension", "XTEST", "-nolisten", "tcp"});
    process_.start();
    if (!process_.waitForStarted(5000)) {
        failure_ = "Xvfb did not start";
        return false;
    }
    if (!waitUntil(
            [&] {
                announced_ += process_.readAllStandardOutput();
                return announced_.contains('\n');
            },
            15s)) {
        failure_ = "Xvfb named no display";
        return false;
    }
    bool isNumber = false;
    const int number = announced_.trimmed().toInt(&isNumber);
    if (!isNumber) {
        failure_ = "Xvfb announced \"" + announced_.toStdString() + "\"";
        return false;
    }
    display_ = QStringLiteral(":%1").arg(number);
    // The announcement comes once the server listens; a client of the test's own must get in before a
    // program is judged by whether it does.
    QProcessEnvironment probe = QProcessEnvironment::systemEnvironment();
    probe.insert("DISPLAY", display_);
    if (!waitUntil(
            [&] {
                QProcess query;
                query.setProcessEnvironment(probe);
                query.start(QStringLiteral("xdpyinfo"), {"-queryExtensions"});
                query.waitForFinished(5000);
                return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0;
            },
            15s)) {
        failure_ = "nothing could connect to the X server at " + display_.toStdString();
        return false;
    }
    return true;
}

std::string OwnXServer::failure() {
    std::string text = failure_.empty() ? std::string() : failure_ + "; ";
    text += "Xvfb announced \"" + announced_.trimmed().toStdString() + "\", ";
    text += process_.state() == QProcess::Running
                ? std::string("is running")
                : "ended with status " + std::to_string(process_.exitCode()) +
                      (process_.exitStatus() == QProcess::CrashExit ? " (a signal)" : "");
    text += ", said: " + process_.readAllStandardError().toStdString();
    return text;
}

} // namespace dorvo::testing
