// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>
#include <QString>
#include <string>
#include <sys/types.h>

namespace dorvo::testing {

// An X server of a test's own (Xvfb, 1280×800, with XTEST), for tests whose windows, window manager or
// server loss must not meet the other tests' display. The server picks a free display itself and names it
// once it accepts connections: a number chosen here could be taken by another server (an Xwayland) first.
// Stopped with the object.
class OwnXServer {
public:
    OwnXServer() = default;
    ~OwnXServer();
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;

    // Starts the server and waits until a client of the test's own gets in. False, with `failure()` saying
    // why, when it does not.
    bool start();

    // ":N", once started.
    const QString& display() const { return display_; }
    QProcess& process() { return process_; }
    // What went wrong in start(), and what the server said and whether it still runs: for a test's message.
    std::string failure();

private:
    QProcess process_;
    QString display_;
    int number_ = -1;
    QByteArray announced_;
    std::string failure_;
};

// An X server started with -displayfd writes no lock file (/tmp/.X<n>-lock), and an Xwayland (sway's, KWin's)
// chooses its display by lock files: it could take such a server's number and replace its socket while the
// tests beside it run. The servers the tests start themselves write the lock file as X servers do (unless a
// live server's is there), and remove it when they stop.
void lockXDisplay(int number, pid_t server);
void unlockXDisplay(int number, pid_t server);

} // namespace dorvo::testing
