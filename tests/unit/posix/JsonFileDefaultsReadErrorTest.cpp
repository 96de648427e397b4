// SPDX-License-Identifier: GPL-3.0-or-later
#include "FailingReads.h"
#include "platform/linux/posix/JsonFileDefaults.h"
#include "platform/sim/SimRunLoop.h"
#include "support/TempHome.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace dorvo {
namespace {

namespace fs = std::filesystem;
using dorvo::testing::Call;
using dorvo::testing::callName;
using dorvo::testing::FailingReads;
using dorvo::testing::namesIn;
using dorvo::testing::readText;
using dorvo::testing::writeText;

// Tests compare the file with this text byte for byte, so even a rewrite that kept both values but
// changed the spacing would show. 45 and 3 are the values a later reload must still find.
const std::string kStoredFile = R"({"distance": {"type": "integer", "value": 3},
                                    "interval": {"type": "integer", "value": 45}})";

// Each test starts with a readable store file in a folder of its own. Tests that need a broken
// folder or damaged text replace it themselves.
class JsonFileDefaultsReadErrorTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder());
        writeText(file(), kStoredFile);
    }
    fs::path folder() const { return temp.path() / "dorvo"; }
    fs::path file() const { return folder() / "defaults.json"; }

    testing::TempDir temp;
};

// These stores have no run loop, so no timer can wake them: a set call itself reads the file if
// that is still due, then saves at once. That is why a second store sees the values without any
// time being advanced.
TEST_F(JsonFileDefaultsReadErrorTest, ReadErrorsThatMayPassLeaveTheFileAloneAndAreRetriedOnTheNextChange) {
    for (Call call : {Call::stat, Call::open, Call::fstat, Call::read}) {
        for (int error : {EIO, EMFILE, ENFILE, ENOMEM, EINTR}) {
            SCOPED_TRACE(std::string(callName(call)) + " " + std::strerror(error));
            // The previous round ended with a successful save that set interval to 60 and added
            // shift, so the starting text has to be put back.
            writeText(file(), kStoredFile);
            // The error stays on until `failing` is cleared, so even EINTR, which is otherwise
            // worth an immediate repeat, ends here as a failed read.
            FailingReads reads{call, error};

            ::testing::internal::CaptureStderr();
            // Capturing starts before construction because the first read, and so the first
            // message, happens in the constructor.
            JsonFileDefaults store(folder(), {}, reads.calls());
            EXPECT_TRUE(store.values().empty());
            store.setInteger("shift", 10); // the file still cannot be read: nothing is saved over it
            auto said = ::testing::internal::GetCapturedStderr();

            EXPECT_NE(said.find("could not read the settings file " + file().string()), std::string::npos) << said;
            EXPECT_NE(said.find(std::strerror(error)), std::string::npos) << said;
            EXPECT_EQ(readText(file()), kStoredFile);
            // A file that can't be read is not taken for a damaged one: no copy is set aside, and
            // no temporary file is left behind.
            EXPECT_EQ(namesIn(folder()), std::vector<std::string>{"defaults.json"});
            EXPECT_EQ(store.integer("shift"), 10) << "the value written stays in memory";
            EXPECT_EQ(store.fileWrites(), 0);

            // The error has passed: the next change reads the file, keeps what it holds and adds the new values.
            reads.failing = false;
            // This one call covers three sources: distance 3 comes from the file, shift 10 from
            // the change made during the failure, and interval 60 replaces the file's 45.
            store.setInteger("interval", 60);
            JsonFileDefaults reloaded(folder());
            EXPECT_EQ(reloaded.integer("distance"), 3);
            EXPECT_EQ(reloaded.integer("interval"), 60) << "a value written since wins over the file's";
            EXPECT_EQ(reloaded.integer("shift"), 10);
            // The store that had the error takes in the file's values too; they are not merely
            // carried over into the saved file.
            EXPECT_EQ(store.integer("distance"), 3);
            EXPECT_EQ(namesIn(folder()), std::vector<std::string>{"defaults.json"});
        }
    }
}

// Unlike the lasting EINTR above, a single interruption is absorbed during construction: 45 is
// there with no later change to trigger another read.
TEST_F(JsonFileDefaultsReadErrorTest, OneInterruptedCallIsMadeAgain) {
    for (Call call : {Call::stat, Call::open, Call::read}) {
        FailingReads reads{call, EINTR, true, 1};
        JsonFileDefaults store(folder(), {}, reads.calls());
        EXPECT_EQ(store.integer("interval"), 45);
    }
}

// The first read fails with EIO, so the store knows nothing of the content. The text is then cut
// short, and the change makes the store read it, move it aside and write a new file.
TEST_F(JsonFileDefaultsReadErrorTest, FileFoundDamagedOnTheRetryIsKeptAsideThenSaved) {
    FailingReads reads{Call::read, EIO};
    JsonFileDefaults store(folder(), {}, reads.calls());
    writeText(file(), "{\"interval\": 4");
    reads.failing = false;
    ::testing::internal::CaptureStderr();
    store.setInteger("shift", 10);
    auto said = ::testing::internal::GetCapturedStderr();
    // The checks below read the file at this path, so an empty path has to end the test here.
    ASSERT_FALSE(store.keptDamagedFile().empty()) << said;
    EXPECT_EQ(readText(store.keptDamagedFile()), "{\"interval\": 4");
    EXPECT_NE(said.find(store.keptDamagedFile().string()), std::string::npos) << said;
    EXPECT_EQ(JsonFileDefaults(folder()).integer("shift"), 10);
}

TEST_F(JsonFileDefaultsReadErrorTest, FailedSaveIsReportedAndMadeOnTheNextChange) {
    fs::remove_all(folder());
    // With a regular file at the folder's path, neither the folder nor defaults.json inside it can
    // be created.
    writeText(folder(), "a file where the folder belongs");
    JsonFileDefaults store(folder());
    ::testing::internal::CaptureStderr();
    store.setInteger("interval", 45);
    auto said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("could not save the settings to " + file().string()), std::string::npos) << said;
    EXPECT_EQ(store.fileWrites(), 0);

    // Only the obstacle is removed; the folder is not made again here, so the next save has to
    // create it.
    fs::remove(folder());
    store.setInteger("distance", 2);
    JsonFileDefaults reloaded(folder());
    EXPECT_EQ(reloaded.integer("interval"), 45) << "the value of the failed save is not dropped";
    EXPECT_EQ(reloaded.integer("distance"), 2);
}

// A virtual clock and run loop for the store's timers.
struct VirtualLoop {
    // Members are built in the order they are declared, and the loop is constructed from the
    // clock, so the clock must come first.
    SimClock clock;
    SimRunLoop loop{clock};
};

// Holding a stepper down or typing in a field writes on every step: one save, a second after the last change.
TEST_F(JsonFileDefaultsReadErrorTest, FiftyQuickChangesMakeOneSave) {
    VirtualLoop time;
    JsonFileDefaults store(folder(), &time.loop);
    for (int step = 1; step <= 50; ++step) {
        store.setInteger("interval", 100 + step);
        time.loop.advance(0.1);
    }
    EXPECT_EQ(store.fileWrites(), 0);
    EXPECT_EQ(JsonFileDefaults(folder()).integer("interval"), 45) << "nothing saved while the changes go on";
    // The loop has already moved 0.1 s past the last change. Taking off that and another 0.01 s
    // stops just short of the save, and the next step reaches it.
    time.loop.advance(JsonFileDefaults::kSaveDelay - 0.1 - 0.01);
    EXPECT_EQ(store.fileWrites(), 0);
    time.loop.advance(0.01);
    EXPECT_EQ(store.fileWrites(), 1);
    EXPECT_EQ(JsonFileDefaults(folder()).integer("interval"), 150);
    EXPECT_EQ(time.loop.pendingWork(), 0) << "nothing left to wake up for";
    time.loop.advance(600);
    EXPECT_EQ(store.fileWrites(), 1);

    // A change after the quiet time must arm the timer afresh, giving a second save.
    store.setInteger("distance", 7);
    time.loop.advance(JsonFileDefaults::kSaveDelay);
    EXPECT_EQ(store.fileWrites(), 2);
}

// Half a second between changes is shorter than the save delay, so the delay alone would never run
// out. The first unsaved change at 0 s forces a save at 10 s; the change made at 10 s then starts
// the next ten seconds, ending at 20 s.
TEST_F(JsonFileDefaultsReadErrorTest, ChangesThatNeverPauseAreStillSavedEveryTenSeconds) {
    VirtualLoop time;
    JsonFileDefaults store(folder(), &time.loop);
    for (int step = 1; step <= 50; ++step) { // one change every half second for 25 s
        store.setInteger("interval", step);
        time.loop.advance(0.5);
    }
    EXPECT_EQ(store.fileWrites(), 2) << "at 10 s and at 20 s after the first unsaved change";
    // The last change came at 24.5 s and the loop stands at 25 s, so this step passes the end of
    // the ordinary delay and saves the final 50.
    time.loop.advance(JsonFileDefaults::kSaveDelay);
    EXPECT_EQ(store.fileWrites(), 3);
    EXPECT_EQ(JsonFileDefaults(folder()).integer("interval"), 50);
}

TEST_F(JsonFileDefaultsReadErrorTest, PendingSaveIsMadeWhenTheStoreGoesAway) {
    // The loop is declared outside the inner block because the store holds a pointer to it and
    // must be destroyed first.
    VirtualLoop time;
    {
        JsonFileDefaults store(folder(), &time.loop);
        // No time is advanced after this, so the value can reach the file only through the store's
        // destruction.
        store.setInteger("interval", 99);
        EXPECT_TRUE(store.savePending());
    }
    EXPECT_EQ(JsonFileDefaults(folder()).integer("interval"), 99);
    EXPECT_EQ(time.loop.pendingWork(), 0) << "the store that is gone left nothing scheduled";
}

// A read error that passes: the store tries again by itself, at growing pauses, and tells its observers once it
// has the user's values.
TEST_F(JsonFileDefaultsReadErrorTest, UnreadFileIsReadAgainWithBackoffUntilItLoads) {
    VirtualLoop time;
    FailingReads reads{Call::open, EIO};
    ::testing::internal::CaptureStderr();
    JsonFileDefaults store(folder(), &time.loop, reads.calls());
    int changes = 0;
    auto observation = store.observeState([&] { ++changes; });
    EXPECT_FALSE(store.loaded());
    EXPECT_EQ(store.saveProblem(),
              "Couldn't read the settings from " + file().string() +
                  " (Input/output error); Dorvo runs on the defaults and keeps changes in memory, unsaved, until it "
                  "can read them.");

    // Tries at 0.5, 1.5, 3.5, 7.5, 15.5 s: each pause twice the one before.
    std::vector<double> triedAt;
    // Steps of 0.25 are exact in binary, so the recorded times can be compared for equality. The
    // constructor's own attempt is not listed, as only attempts made during a step are counted.
    for (double elapsed = 0; elapsed < 20; elapsed += 0.25) {
        int before = reads.attempts;
        time.loop.advance(0.25);
        if (reads.attempts != before) {
            triedAt.push_back(elapsed + 0.25);
        }
    }
    EXPECT_EQ(triedAt, (std::vector<double>{0.5, 1.5, 3.5, 7.5, 15.5}));
    EXPECT_EQ(time.loop.pendingWork(), 1) << "one retry waits, never more";
    // Failed retries do not notify observers, since nothing they could show has changed.
    EXPECT_EQ(changes, 0);

    reads.failing = false;
    // The last try was at 15.5 s and the next pause is 16 s, so the retry is due at 31.5 s. The
    // loop goes from 20 to 36 s and passes it.
    time.loop.advance(16);
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(store.loaded());
    EXPECT_EQ(store.saveProblem(), "");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(store.integer("interval"), 45);
    EXPECT_EQ(time.loop.pendingWork(), 0);
    EXPECT_EQ(store.fileWrites(), 0) << "reading writes nothing";
    EXPECT_EQ(readText(file()), kStoredFile);
}

// A folder that cannot be written (here a file stands where it belongs; a folder left owned by root after a run
// under sudo fails the same way): the changes stay in memory, the problem is told, and the save is tried again at
// growing pauses until it works, with nothing scheduled once it has.
TEST_F(JsonFileDefaultsReadErrorTest, FailedSaveIsRetriedWithBackoffUntilTheFolderIsWritable) {
    fs::remove_all(folder());
    writeText(folder(), "a file where the folder belongs");
    VirtualLoop time;
    JsonFileDefaults store(folder(), &time.loop);
    int changes = 0;
    auto observation = store.observeState([&] { ++changes; });
    ::testing::internal::CaptureStderr();
    store.setInteger("interval", 45);
    time.loop.advance(JsonFileDefaults::kSaveDelay); // the first try fails
    EXPECT_EQ(store.saveProblem(), "Couldn't save the settings to " + file().string() +
                                       " (Not a directory). Dorvo keeps the changes and tries again.");
    // A file in the folder's place counts as having no settings yet, not as a failed read, so only
    // saving is in trouble.
    EXPECT_TRUE(store.loaded());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(time.loop.pendingWork(), 1);
    store.setInteger("distance", 2); // a change meanwhile is saved with the rest
    time.loop.advance(1 + 2 + 4);    // retries 1, 3 (with the change's own save) and 7 s after the failure
    EXPECT_EQ(store.fileWrites(), 0);
    EXPECT_EQ(time.loop.pendingWork(), 1);
    EXPECT_EQ(changes, 1) << "the same problem is not told again";

    // Clearing the path does not wake the store; it finds out at its next scheduled retry, 15 s
    // after the first failure.
    fs::remove(folder());
    time.loop.advance(8 - 0.1);
    EXPECT_EQ(store.fileWrites(), 0) << "the next retry comes 8 s after the last";
    time.loop.advance(0.1);
    auto said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(store.fileWrites(), 1) << said;
    EXPECT_EQ(store.saveProblem(), "");
    // Observers hear twice in all: once when the problem appears and once when the save that
    // clears it succeeds.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(time.loop.pendingWork(), 0);
    JsonFileDefaults reloaded(folder());
    EXPECT_EQ(reloaded.integer("interval"), 45);
    EXPECT_EQ(reloaded.integer("distance"), 2);
}

} // namespace
} // namespace dorvo
