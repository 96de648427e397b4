// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QString>
#include <memory>

namespace dorvo {

// A hold on logind's inhibitor lock (org.freedesktop.login1 on the system bus): a file descriptor that blocks
// what it names until every copy of it is closed. This object owns the only copy we keep; destroying it closes
// it, and the process ending closes it too. Main thread only.
class LogindInhibitor {
public:
    // Takes a "block" lock on `what` (logind's colon-separated list, such as "sleep:idle") for `who` with `why`,
    // waiting at most kDBusTimeoutMs. Absent when logind is not running or refuses.
    static std::unique_ptr<LogindInhibitor> take(const QDBusConnection& system, const QString& what, const QString& who,
                                                 const QString& why);
    ~LogindInhibitor();
    LogindInhibitor(const LogindInhibitor&) = delete;
    LogindInhibitor& operator=(const LogindInhibitor&) = delete;

    int fileDescriptor() const { return fd_; }

private:
    explicit LogindInhibitor(int fd) : fd_(fd) {}

    int fd_;
};

} // namespace dorvo
