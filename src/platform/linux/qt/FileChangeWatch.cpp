// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/qt/FileChangeWatch.h"

#include <system_error>
#include <unistd.h>

namespace dorvo {

FileChangeWatch::FileChangeWatch(std::filesystem::path file, std::function<void()> changed)
    : file_(std::move(file)), changed_(std::move(changed)) {
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &FileChangeWatch::changed);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &FileChangeWatch::changed);
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMilliseconds);
    connect(&settle_, &QTimer::timeout, this, [this] {
        if (started_) {
            changed_();
        }
    });
}

void FileChangeWatch::start() {
    started_ = true;
    follow();
}

void FileChangeWatch::stop() {
    started_ = false;
    settle_.stop();
    if (!watcher_.files().isEmpty()) {
        watcher_.removePaths(watcher_.files());
    }
    if (!watcher_.directories().isEmpty()) {
        watcher_.removePaths(watcher_.directories());
    }
}

QStringList FileChangeWatch::watched() const {
    return watcher_.files() + watcher_.directories();
}

void FileChangeWatch::follow() {
    // The folder, which inotify reports for the file in it too (created, replaced, its mode or owner changed);
    // the file itself is not watched: inotify refuses a file that cannot be read, and a folder too, so then
    // the nearest one above that can be is watched (a change of the folder's mode shows there).
    QStringList wanted;
    std::error_code error;
    std::filesystem::path folder = file_.parent_path();
    while (!folder.empty()) {
        if (std::filesystem::is_directory(folder, error) && ::access(folder.c_str(), R_OK) == 0) {
            wanted << QString::fromStdString(folder.string());
            break;
        }
        if (folder == folder.root_path()) {
            break;
        }
        folder = folder.parent_path();
    }
    QStringList current = watched();
    for (const QString& path : current) {
        if (!wanted.contains(path)) {
            watcher_.removePath(path);
        }
    }
    for (const QString& path : wanted) {
        if (!current.contains(path)) {
            watcher_.addPath(path);
        }
    }
}

void FileChangeWatch::changed() {
    if (!started_) {
        return;
    }
    // The file or a folder may have come or gone: watch what is there now, then tell once the burst settled.
    follow();
    if (!settle_.isActive()) {
        settle_.start();
    }
}

} // namespace dorvo
