// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <filesystem>
#include <functional>

namespace dorvo {

// Tells when a file, or the folder that holds it, may have changed in a way that lets a read or a write of it
// work now: the file is created, replaced, written or has its mode or owner changed, or the same happens to
// its folder. While the folder is missing (or cannot be read), the nearest folder above it that can be is watched
// instead, so the folder's creation (or a change of its mode) is seen too. A burst of changes (a save makes and renames
// a file) is told once, half a second after its first change. Only while started: stop() drops every watch. Built on
// QFileSystemWatcher (inotify): no polling. Main thread only; the handler runs on the main thread.
class FileChangeWatch : public QObject {
    Q_OBJECT
public:
    FileChangeWatch(std::filesystem::path file, std::function<void()> changed);

    static constexpr int kSettleMilliseconds = 500;

    void start();
    void stop();
    bool started() const { return started_; }
    // The paths watched now (tests).
    QStringList watched() const;

private:
    // Watches the file's folder, or the nearest existing folder above, as they are now.
    void follow();
    void changed();

    std::filesystem::path file_;
    std::function<void()> changed_;
    QFileSystemWatcher watcher_;
    QTimer settle_;
    bool started_ = false;
};

} // namespace dorvo
