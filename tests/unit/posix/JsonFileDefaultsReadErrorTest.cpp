#include "platform/linux/JsonFileDefaults.h"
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
using dorvo::testing::readText;
using dorvo::testing::writeText;

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

const std::string kStoredFile = R"({"distance": {"type": "integer", "value": 3},
                                    "interval": {"type": "integer", "value": 45}})";

enum class Call { open, fstat, read };

// The real read calls, with one of them failing with `error` while `failing` is set (or `failures` more times).
struct FailingReads {
    Call call;
    int error;
    bool failing = true;
    int failures = -1; // -1: as long as `failing` is set

    bool failNow() {
        if (!failing || failures == 0) {
            return false;
        }
        if (failures > 0) {
            --failures;
        }
        errno = error;
        return true;
    }

    StoreReadCalls calls() {
        auto real = StoreReadCalls::system();
        StoreReadCalls calls = real;
        calls.open = [this, real](const char* path, int flags) {
            return call == Call::open && failNow() ? -1 : real.open(path, flags);
        };
        calls.fstat = [this, real](int fd, struct stat* info) {
            return call == Call::fstat && failNow() ? -1 : real.fstat(fd, info);
        };
        calls.read = [this, real](int fd, void* buffer, std::size_t count) -> ssize_t {
            return call == Call::read && failNow() ? -1 : real.read(fd, buffer, count);
        };
        return calls;
    }
};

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

TEST_F(JsonFileDefaultsReadErrorTest, ReadErrorsThatMayPassLeaveTheFileAloneAndAreRetriedOnTheNextChange) {
    for (Call call : {Call::open, Call::fstat, Call::read}) {
        for (int error : {EIO, EMFILE, ENFILE, ENOMEM, EINTR}) {
            SCOPED_TRACE(std::string(call == Call::open    ? "open "
                                     : call == Call::fstat ? "fstat "
                                                           : "read ") +
                         std::strerror(error));
            writeText(file(), kStoredFile);
            FailingReads reads{call, error};

            ::testing::internal::CaptureStderr();
            JsonFileDefaults store(folder(), {}, reads.calls());
            EXPECT_TRUE(store.values().empty());
            store.setInteger("shift", 10); // the file still cannot be read: nothing is saved over it
            auto said = ::testing::internal::GetCapturedStderr();

            EXPECT_NE(said.find("could not read the settings file " + file().string()), std::string::npos) << said;
            EXPECT_NE(said.find(std::strerror(error)), std::string::npos) << said;
            EXPECT_EQ(readText(file()), kStoredFile);
            EXPECT_EQ(namesIn(folder()), std::vector<std::string>{"defaults.json"});
            EXPECT_EQ(store.integer("shift"), 10) << "the value written stays in memory";
            EXPECT_EQ(store.fileWrites(), 0);

            // The error has passed: the next change reads the file, keeps what it holds and adds the new values.
            reads.failing = false;
            store.setInteger("interval", 60);
            JsonFileDefaults reloaded(folder());
            EXPECT_EQ(reloaded.integer("distance"), 3);
            EXPECT_EQ(reloaded.integer("interval"), 60) << "a value written since wins over the file's";
            EXPECT_EQ(reloaded.integer("shift"), 10);
            EXPECT_EQ(store.integer("distance"), 3);
            EXPECT_EQ(namesIn(folder()), std::vector<std::string>{"defaults.json"});
        }
    }
}

TEST_F(JsonFileDefaultsReadErrorTest, OneInterruptedCallIsMadeAgain) {
    for (Call call : {Call::open, Call::read}) {
        FailingReads reads{call, EINTR, true, 1};
        JsonFileDefaults store(folder(), {}, reads.calls());
        EXPECT_EQ(store.integer("interval"), 45);
    }
}

TEST_F(JsonFileDefaultsReadErrorTest, FileFoundDamagedOnTheRetryIsKeptAsideThenSaved) {
    FailingReads reads{Call::read, EIO};
    JsonFileDefaults store(folder(), {}, reads.calls());
    writeText(file(), "{\"interval\": 4");
    reads.failing = false;
    ::testing::internal::CaptureStderr();
    store.setInteger("shift", 10);
    auto said = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(store.keptDamagedFile().empty()) << said;
    EXPECT_EQ(readText(store.keptDamagedFile()), "{\"interval\": 4");
    EXPECT_NE(said.find(store.keptDamagedFile().string()), std::string::npos) << said;
    EXPECT_EQ(JsonFileDefaults(folder()).integer("shift"), 10);
}

TEST_F(JsonFileDefaultsReadErrorTest, FailedSaveIsReportedAndMadeOnTheNextChange) {
    fs::remove_all(folder());
    writeText(folder(), "a file where the folder belongs");
    JsonFileDefaults store(folder());
    ::testing::internal::CaptureStderr();
    store.setInteger("interval", 45);
    auto said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("could not save the settings to " + file().string()), std::string::npos) << said;
    EXPECT_EQ(store.fileWrites(), 0);

    fs::remove(folder());
    store.setInteger("distance", 2);
    JsonFileDefaults reloaded(folder());
    EXPECT_EQ(reloaded.integer("interval"), 45) << "the value of the failed save is not dropped";
    EXPECT_EQ(reloaded.integer("distance"), 2);
}

// An event loop's turns: blocks deferred to the end of the current turn run when the turn ends.
struct Turns {
    std::vector<std::function<void()>> atTurnEnd;
    JsonFileDefaults::DeferSave deferSave() {
        return [this](std::function<void()> block) { atTurnEnd.push_back(std::move(block)); };
    }
    void endTurn() {
        auto blocks = std::move(atTurnEnd);
        atTurnEnd.clear();
        for (auto& block : blocks) {
            block();
        }
    }
};

TEST_F(JsonFileDefaultsReadErrorTest, WritesOfOneTurnMakeOneSave) {
    Turns turns;
    JsonFileDefaults store(folder(), turns.deferSave());
    for (int value = 1; value <= 10; ++value) {
        store.setInteger("interval", 100 + value);
    }
    EXPECT_EQ(store.fileWrites(), 0);
    EXPECT_EQ(JsonFileDefaults(folder()).integer("interval"), 45) << "nothing saved before the turn ends";
    turns.endTurn();
    EXPECT_EQ(store.fileWrites(), 1);
    EXPECT_EQ(JsonFileDefaults(folder()).integer("interval"), 110);

    store.setInteger("distance", 7);
    turns.endTurn();
    turns.endTurn();
    EXPECT_EQ(store.fileWrites(), 2) << "each turn with writes saves once; a quiet turn saves nothing";
}

TEST_F(JsonFileDefaultsReadErrorTest, PendingSaveIsMadeWhenTheStoreGoesAway) {
    Turns turns;
    {
        JsonFileDefaults store(folder(), turns.deferSave());
        store.setInteger("interval", 99);
    }
    EXPECT_EQ(JsonFileDefaults(folder()).integer("interval"), 99);
    turns.endTurn(); // the block of the store that is gone does nothing
    EXPECT_EQ(JsonFileDefaults(folder()).integer("interval"), 99);
}

} // namespace
} // namespace dorvo
