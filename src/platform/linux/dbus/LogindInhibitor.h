// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QString>
#include <functional>
#include <memory>

class QObject;

namespace dorvo {

// A hold on logind's inhibitor lock (org.freedesktop.login1 on the system bus): a file descriptor that blocks
// what it names until every copy of it is closed. This object owns the only copy we keep; destroying it closes
// it, and the process ending closes it too. Main thread only.
class LogindInhibitor {
public:
    using Done = std::function<void(std::unique_ptr<LogindInhibitor>)>;

    // Asks for a "block" lock on `what` (logind's colon-separated list, such as "sleep:idle") for `who` with `why`,
    // without waiting: `done` gets it from the main loop, or null when logind refuses or does not answer within
    // kDBusTimeoutMs; a lock that arrives later is closed on arrival. Nothing is followed once `context` is gone.
    // False, and `done` is never called, when logind is not running or the bus cannot pass descriptors (it is
    // not asked).
    static bool take(const QDBusConnection& system, const QString& what, const QString& who, const QString& why,
                     QObject* context, Done done);
    ~LogindInhibitor();
    LogindInhibitor(const LogindInhibitor&) = delete;
    LogindInhibitor& operator=(const LogindInhibitor&) = delete;

    int fileDescriptor() const { return fd_; }

private:
    explicit LogindInhibitor(int fd) : fd_(fd) {}

    int fd_;
};

} // namespace dorvo
