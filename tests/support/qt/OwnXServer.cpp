// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/qt/OwnXServer.h"

#include "support/qt/PrivateBus.h"

#include <QProcessEnvironment>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace dorvo::testing {

using namespace std::chrono_literals;

namespace {

std::string lockPath(int number) {
    return "/tmp/.X" + std::to_string(number) + "-lock";
}

// The pid a lock file names, 0 when it names none.
pid_t lockOwner(const std::string& path) {
    // A missing file and one without a leading number both give 0. The scan skips leading blanks,
    // so the padded form that lockXDisplay() writes is read back correctly.
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
        return 0;
    }
    long pid = 0;
    if (std::fscanf(file, "%ld", &pid) != 1) {
        pid = 0;
    }
    std::fclose(file);
    return static_cast<pid_t>(pid);
}

} // namespace

void lockXDisplay(int number, pid_t server) {
    const std::string path = lockPath(number);
    const pid_t owner = lockOwner(path);
    // Signal 0 only asks whether the process exists, and EPERM means that it does but belongs to
    // another user. A lock naming a live process other than `server` is left alone; one whose
    // process is gone is replaced.
    if (owner > 0 && owner != server && (kill(owner, 0) == 0 || errno == EPERM)) {
        return;
    }
    // Written beside and renamed over, so that a reader never sees half a file; the format is the X server's own.
    const std::string temporary = path + "." + std::to_string(getpid());
    FILE* file = std::fopen(temporary.c_str(), "w");
    if (file == nullptr) {
        return;
    }
    // The pid is right-aligned in ten columns: 4321 becomes six blanks, the four digits and a line
    // end, 11 bytes in all.
    std::fprintf(file, "%10ld\n", static_cast<long>(server));
    std::fclose(file);
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
    }
}

// Removes the file only when it names `server`, so a lock that lockXDisplay() left to another live
// process survives. Pass the same pid as when locking.
void unlockXDisplay(int number, pid_t server) {
    const std::string path = lockPath(number);
    if (lockOwner(path) == server) {
        std::remove(path.c_str());
    }
}

OwnXServer::~OwnXServer() {
    if (number_ >= 0) {
        // Must come before the kill: processId() is 0 once the process has ended, and the lock
        // would no longer match. number_ is still -1 when the server never named a display, and
        // then there is no lock to give back.
        unlockXDisplay(number_, static_cast<pid_t>(process_.processId()));
    }
    process_.kill();
    process_.waitForFinished(5000);
}

bool OwnXServer::start() {
    process_.setProgram(QStringLiteral("Xvfb"));
    // -displayfd 1 sends the display number to standard output, which start() reads through the
    // process's pipe. -noreset keeps the server from resetting when its last client leaves, as
    // each xdpyinfo probe below does.
    process_.setArguments(
        {"-displayfd", "1", "-noreset", "-screen", "0", "1280x800x24", "+extension", "XTEST", "-nolisten", "tcp"});
    process_.start();
    if (!process_.waitForStarted(5000)) {
        failure_ = "Xvfb did not start";
        return false;
    }
    if (!waitUntil(
            [&] {
                // The number may arrive in pieces, so the output is collected until the line end
                // shows that it is complete: "10" alone could still become "101".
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
    number_ = number;
    // Locked as soon as the number is known, before the probing, to keep the time short in which
    // another server could choose it. number_ is already set, so the destructor unlocks even when
    // the probe fails.
    lockXDisplay(number, static_cast<pid_t>(process_.processId()));
    // The announcement comes once the server listens; a client of the test's own must get in before a
    // program is judged by whether it does.
    QProcessEnvironment probe = QProcessEnvironment::systemEnvironment();
    // Only the probe's environment gets the new display. The test process keeps its own DISPLAY,
    // and callers pass display() on to whatever should use this server.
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

// Can be called whether or not start() failed; without a failure the text begins at what Xvfb
// announced. Reading standard error empties it, so a second call shows only what the server wrote
// since the first.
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
