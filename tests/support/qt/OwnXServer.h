// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>
#include <QString>
#include <string>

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
    QByteArray announced_;
    std::string failure_;
};

} // namespace dorvo::testing
