// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/qt/FileChangeWatch.h"

#include "platform/linux/posix/JsonFileDefaults.h"
#include "platform/linux/qt/QtRunLoop.h"
#include "support/TempHome.h"
#include "support/qt/PrivateBus.h"

#include <QCoreApplication>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>

// What wakes the settings store before its next retry: a change of the file's mode, the file replaced, the folder
// made (or its mode fixed) after a save failed. Against the kernel's inotify, through Qt's watcher.
namespace dorvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using dorvo::testing::readText;
using dorvo::testing::writeText;

TEST(FileChangeWatch, TellsChangesOfTheFileAndItsFolderOnlyWhileStarted) {
    testing::TempDir temp;
    const fs::path file = temp.path() / "config" / "dorvo" / "defaults.json";
    int told = 0;
    FileChangeWatch watch(file, [&] { ++told; });
    watch.start();
    EXPECT_EQ(watch.watched(), QStringList{QString::fromStdString(temp.path().string())}) << "the nearest folder";

    // The folders are made: the watch moves down to the file's own folder.
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(testing::waitUntil([&] { return told == 1; }, 10s));
    EXPECT_EQ(watch.watched(), QStringList{QString::fromStdString(file.parent_path().string())});

    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"written", [&] { writeText(file, "{}"); }},
        {"mode changed", [&] { ::chmod(file.c_str(), 0); }},
        {"replaced",
         [&] {
             writeText(file.string() + ".new", "{}");
             fs::rename(file.string() + ".new", file);
         }},
        {"folder's mode changed", [&] { ::chmod(file.parent_path().c_str(), 0700); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const int before = told;
        step.change();
        EXPECT_TRUE(testing::waitUntil([&] { return told > before; }, 10s));
        QCoreApplication::processEvents();
    }

    watch.stop();
    EXPECT_TRUE(watch.watched().isEmpty());
    const int stopped = told;
    writeText(file, "{\"a\": 1}");
    testing::waitUntil([] { return false; }, 1s);
    EXPECT_EQ(told, stopped);
}

// The store wired as the program wires it: a file that could not be read is read as soon as its mode is fixed,
// without waiting for the store's next retry (a minute away after a few failures).
TEST(FileChangeWatch, TheStoreReadsTheFileOnceItsModeIsFixed) {
    testing::TempDir temp;
    const fs::path folder = temp.path() / "dorvo";
    writeText(folder / "defaults.json", R"({"interval": {"type": "integer", "value": 45}})");
    ::chmod((folder / "defaults.json").c_str(), 0);
    // Root reads the file whatever its mode: the read fails while the mode says no one may.
    StoreReadCalls calls = StoreReadCalls::system();
    auto realOpen = calls.open;
    calls.open = [realOpen](const char* path, int flags) {
        struct stat info {};
        if (::stat(path, &info) == 0 && (info.st_mode & 0777) == 0) {
            errno = EACCES;
            return -1;
        }
        return realOpen(path, flags);
    };
    QtRunLoop loop;
    ::testing::internal::CaptureStderr();
    JsonFileDefaults store(folder, &loop, calls);
    ASSERT_FALSE(store.loaded());
    FileChangeWatch watch(store.filePath(), [&] { store.tryAgain(); });
    watch.start();
    // Let the store's own retries grow past the time this test waits.
    for (int attempt = 0; attempt < 8; ++attempt) {
        store.tryAgain();
    }
    ::chmod((folder / "defaults.json").c_str(), 0600);
    const bool loaded = testing::waitUntil([&] { return store.loaded(); }, 5s);
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(store.integer("interval"), 45);
    EXPECT_EQ(store.fileWrites(), 0);
}

} // namespace
} // namespace dorvo
