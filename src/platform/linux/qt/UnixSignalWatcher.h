// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <initializer_list>
#include <memory>

namespace dorvo {

// Turns Unix signals (SIGTERM, SIGINT, SIGHUP) into a call on the main thread's event loop, so that a
// signal runs the program's normal ending instead of killing it mid-work. The handler only writes the
// signal number to a pipe (async-signal-safe); a QSocketNotifier reads it on the main thread. One watcher
// per process; the previous handlers come back when it is destroyed.
class UnixSignalWatcher : public QObject {
public:
    UnixSignalWatcher(std::initializer_list<int> numbers, std::function<void(int)> onSignal);
    ~UnixSignalWatcher() override;
    UnixSignalWatcher(const UnixSignalWatcher&) = delete;
    UnixSignalWatcher& operator=(const UnixSignalWatcher&) = delete;

private:
    void readPipe();

    std::function<void(int)> onSignal_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<int> signals_;
};

} // namespace dorvo
