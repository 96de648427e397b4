// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/posix/JsonFileDefaults.h"

#include "support/SpecialFiles.h"
#include "support/TempHome.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace dorvo {
namespace {

namespace fs = std::filesystem;
using dorvo::testing::namesIn;
using dorvo::testing::readText;
using dorvo::testing::writeText;

// Returns 0 when stat fails, because info starts zeroed and the EXPECT does not stop the caller.
// The mask drops the file type bits and keeps the permission, set-id and sticky bits, so a regular
// file with mode 0100600 gives 0600.
unsigned modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Gives each test its own temporary root. The store folder lies two levels below it, so a test
// that plants a file first has to create the folders itself.
class JsonFileDefaultsTest : public ::testing::Test {
protected:
    fs::path folder() const { return temp.path() / "config" / "dorvo"; }
    fs::path file() const { return folder() / "defaults.json"; }

    testing::TempDir temp;
};

// The inner block ends the first store before the second is built from the same folder, so the
// values checked below can only have come from the file.
TEST_F(JsonFileDefaultsTest, EveryKindSurvivesAReload) {
    // The first two escapes form a valid two-byte UTF-8 character, but 0xFF and 0xFE can never
    // occur in UTF-8. JSON text has to be UTF-8, so this string cannot be written as it is.
    std::string notUtf8 = "caf\xC3\xA9 \xFF\xFE";
    Bytes everyByte;
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would
    // never end.
    for (int value = 0; value < 256; ++value) {
        everyByte.push_back(static_cast<std::uint8_t>(value));
    }
    {
        JsonFileDefaults store(folder());
        EXPECT_TRUE(store.values().empty());
        store.setInteger("interval", 45);
        store.setInteger("minimum", std::numeric_limits<std::int64_t>::min());
        store.setBool("startupTipDismissed", true);
        store.setString("appearance", "Dark \"night\" / ünïcode ⌃⌥W");
        store.setString("raw", notUtf8);
        store.setString("emptyText", "");
        store.setData("dorvo.preferences.v5", Bytes{'{', '}'});
        store.setData("blob", everyByte);
        store.setData("emptyBlob", Bytes{});
        store.setInteger("interval", 60); // the last write wins
    }
    JsonFileDefaults reloaded(folder());
    EXPECT_EQ(reloaded.integer("interval"), 60);
    EXPECT_EQ(reloaded.integer("minimum"), std::numeric_limits<std::int64_t>::min());
    EXPECT_TRUE(reloaded.boolean("startupTipDismissed"));
    EXPECT_EQ(reloaded.string("appearance"), "Dark \"night\" / ünïcode ⌃⌥W");
    EXPECT_EQ(reloaded.string("raw"), notUtf8);
    // An absent key gives nullopt, which does not equal an empty string, so this proves that the
    // key itself was stored. The empty blob below works the same way.
    EXPECT_EQ(reloaded.string("emptyText"), "");
    EXPECT_EQ(reloaded.data("dorvo.preferences.v5"), (Bytes{'{', '}'}));
    EXPECT_EQ(reloaded.data("blob"), everyByte);
    EXPECT_EQ(reloaded.data("emptyBlob"), Bytes{});
    // Kinds are kept: a bool is not a blob, a blob is not a string.
    EXPECT_EQ(reloaded.data("startupTipDismissed"), std::nullopt);
    EXPECT_EQ(reloaded.string("blob"), std::nullopt);
    // Ten set calls were made over nine keys, since "interval" was written twice.
    EXPECT_EQ(reloaded.values().size(), 9u);
    // Loading must not count as a write or cause one.
    EXPECT_EQ(reloaded.writeCount(), 0);
}

TEST_F(JsonFileDefaultsTest, FileHoldsEachKeyWithItsKind) {
    {
        JsonFileDefaults store(folder());
        store.setInteger("interval", 30);
        store.setData("blob", Bytes{'h', 'i', '!'});
    }
    auto document = nlohmann::json::parse(readText(file()));
    EXPECT_EQ(document["interval"], (nlohmann::json{{"type", "integer"}, {"value", 30}}));
    // Three bytes fill exactly one base64 group of four characters, so no padding appears.
    // Comparing whole objects also fails if an entry gains an extra member.
    EXPECT_EQ(document["blob"], (nlohmann::json{{"type", "data"}, {"value", "aGkh"}}));
}

TEST_F(JsonFileDefaultsTest, StoreIsOwnerOnlyWhateverTheUmask) {
    // This umask strips the owner's write bit and everything for group and others. Modes passed at
    // creation would come out as 0500 for 0700 and 0400 for 0600, so the expected modes need to be
    // set explicitly. The umask belongs to the whole process and is put back before the checks.
    auto previous = ::umask(0277);
    {
        JsonFileDefaults store(folder());
        store.setBool("startupTipDismissed", true);
    }
    ::umask(previous);
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(modeOf(file()), 0600u);
    EXPECT_EQ(namesIn(folder()), std::vector<std::string>{"defaults.json"});
}

// The name becomes part of the test name through the lambda at the end of the instantiation, so it
// must be unique and hold only letters and digits. In the list, tooBigInteger is one more than the
// largest std::int64_t.
struct DamagedCase {
    const char* name;
    std::string content;
};

class DamagedStoreTest : public JsonFileDefaultsTest, public ::testing::WithParamInterface<DamagedCase> {};

// Follows one damaged file through load, first save and second save. Loading yields an empty store
// and leaves the disk alone; the first save moves the content to a new name before writing a sound
// file.
TEST_P(DamagedStoreTest, LoadsEmptyAndKeepsTheFileAsideBeforeTheFirstSave) {
    const auto& damaged = GetParam().content;
    fs::create_directories(folder());
    writeText(file(), damaged);

    JsonFileDefaults store(folder());
    EXPECT_TRUE(store.values().empty());
    EXPECT_EQ(store.integer("interval"), 0);
    EXPECT_EQ(readText(file()), damaged) << "loading alone must not touch the file";

    store.setInteger("interval", 45);
    // Fatal on purpose: the checks below would otherwise work on an empty path.
    ASSERT_FALSE(store.keptDamagedFile().empty());
    EXPECT_EQ(store.keptDamagedFile().parent_path(), folder());
    // Searching backwards from position 0 can only match at the start, so a result of 0 means the
    // name begins with this prefix.
    EXPECT_EQ(store.keptDamagedFile().filename().string().rfind("defaults.json.damaged-", 0), 0u);
    EXPECT_EQ(readText(store.keptDamagedFile()), damaged);
    EXPECT_EQ(JsonFileDefaults(folder()).integer("interval"), 45);

    // Only the first save keeps a copy: the file is sound from then on.
    store.setInteger("interval", 50);
    // The two names are the store and the one kept file. A second copy would make three.
    EXPECT_EQ(namesIn(folder()).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedStoreTest,
    ::testing::Values(DamagedCase{"notJson", "interval = 30\n"}, DamagedCase{"empty", ""},
                      DamagedCase{"truncated", "{\"interval\": {\"type\": \"integer\", \"val"},
                      DamagedCase{"array", "[1, 2]"}, DamagedCase{"bareValue", "{\"interval\": 30}"},
                      DamagedCase{"unknownKind", "{\"interval\": {\"type\": \"float\", \"value\": 1.5}}"},
                      DamagedCase{"kindMismatch", "{\"interval\": {\"type\": \"integer\", \"value\": \"30\"}}"},
                      DamagedCase{"fraction", "{\"interval\": {\"type\": \"integer\", \"value\": 30.5}}"},
                      DamagedCase{"tooBigInteger",
                                  "{\"interval\": {\"type\": \"integer\", \"value\": 9223372036854775808}}"},
                      DamagedCase{"badBase64", "{\"blob\": {\"type\": \"data\", \"value\": \"a$==\"}}"},
                      DamagedCase{"extraMember", "{\"flag\": {\"type\": \"bool\", \"value\": true, \"note\": 1}}"},
                      DamagedCase{"notUtf8", "{\"appearance\": {\"type\": \"string\", \"value\": \"\xFF\"}}"},
                      // One bad entry spoils the whole file: nothing is half-loaded.
                      DamagedCase{"oneBadEntry", "{\"distance\": {\"type\": \"integer\", \"value\": 5}, "
                                                 "\"interval\": {\"type\": \"integer\"}}"}),
    [](const auto& info) { return std::string(info.param.name); });

// The text is well-formed JSON with a valid string entry, so its size is the only reason to reject
// it.
TEST_F(JsonFileDefaultsTest, OversizedFileCountsAsDamaged) {
    fs::create_directories(folder());
    std::string big = "{\"appearance\": {\"type\": \"string\", \"value\": \"";
    // The value alone fills the limit, and the text around it pushes the file over.
    big += std::string(JsonFileDefaults::kMaximumFileBytes, 'x');
    big += "\"}}";
    writeText(file(), big);

    JsonFileDefaults store(folder());
    EXPECT_EQ(store.string("appearance"), std::nullopt);
    store.setString("appearance", "Light");
    // Equal sizes show that the large file was kept whole and not cut at the limit.
    EXPECT_EQ(fs::file_size(store.keptDamagedFile()), big.size());
}

TEST_F(JsonFileDefaultsTest, EarlierKeptFilesAreNeverReplaced) {
    fs::create_directories(folder());
    // Earlier kept files under every name the next few seconds could produce.
    auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::vector<fs::path> earlier;
    // Occupies twelve names, from one second before now to ten seconds after, so a save within
    // that time finds its plain timestamp name already taken.
    for (int second = -1; second <= 10; ++second) {
        std::time_t stamp = now + second;
        std::tm parts{};
        ::gmtime_r(&stamp, &parts);
        char text[64];
        // Has to match the store's own UTC name pattern, or the names would not collide. A stamp
        // of 2 gives "defaults.json.damaged-19700101T000002Z", 38 characters, which fits the
        // buffer.
        std::strftime(text, sizeof text, "defaults.json.damaged-%Y%m%dT%H%M%SZ", &parts);
        earlier.push_back(folder() / text);
        writeText(earlier.back(), "earlier " + std::to_string(second));
    }
    writeText(file(), "first damage");
    // The temporary store loads the damage, sets it aside and saves. The next line then damages
    // the sound file again, so two kept files are needed within moments.
    JsonFileDefaults(folder()).setInteger("distance", 3);
    writeText(file(), "second damage");
    JsonFileDefaults(folder()).setInteger("distance", 4);

    for (std::size_t index = 0; index < earlier.size(); ++index) {
        // Index 0 holds the file made for second -1, hence the subtraction.
        EXPECT_EQ(readText(earlier[index]), "earlier " + std::to_string(static_cast<int>(index) - 1));
    }
    std::vector<std::string> kept;
    for (const auto& name : namesIn(folder())) {
        // The kept files are found by content, because their names cannot be foretold once the
        // plain ones are taken.
        auto text = readText(folder() / name);
        if (text == "first damage" || text == "second damage") {
            kept.push_back(text);
        }
    }
    // Name order need not follow the order of the damage, so the texts are sorted before
    // comparing.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"first damage", "second damage"}));
    EXPECT_EQ(JsonFileDefaults(folder()).integer("distance"), 4);
}

TEST_F(JsonFileDefaultsTest, FolderInPlaceOfTheFileIsKeptAsideToo) {
    // Makes defaults.json itself a folder with something in it. A file cannot be renamed over a
    // folder, so saving works only if the folder is moved away first.
    fs::create_directories(file() / "inside");
    JsonFileDefaults store(folder());
    store.setBool("startupTipDismissed", true);
    EXPECT_TRUE(fs::is_directory(store.keptDamagedFile() / "inside"));
    EXPECT_TRUE(JsonFileDefaults(folder()).boolean("startupTipDismissed"));
}

// A FIFO, socket or device in the settings file's place must never be opened for reading as the store: a FIFO
// without a writer would hold an ordinary open for ever, and startup with it. The store loads empty at once and
// keeps the odd file aside before its first save.
TEST_F(JsonFileDefaultsTest, SpecialFileInPlaceOfTheStoreNeverHoldsUpLoading) {
    struct Case {
        const char* name;
        // Plants the odd file at the first path. The second path is a place outside the store
        // folder for a FIFO that is reached through a link.
        std::function<void(const fs::path& file, const fs::path& fifo)> make;
    };
    // The ASSERT macros inside these lambdas return from the lambda only, not from the test.
    // /dev/zero opens at once but never reaches an end, so reading it to the end would not finish.
    const Case cases[] = {
        {"fifo", [](const fs::path& file, const fs::path&) { ASSERT_TRUE(testing::makeFifo(file)); }},
        {"link to a fifo",
         [](const fs::path& file, const fs::path& fifo) {
             ASSERT_TRUE(testing::makeFifo(fifo));
             fs::create_symlink(fifo, file);
         }},
        {"link to a device", [](const fs::path& file, const fs::path&) { fs::create_symlink("/dev/zero", file); }},
        {"socket",
         [](const fs::path& file, const fs::path&) {
             int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             // Strictly less, to leave room for the terminating zero that strcpy writes.
             ASSERT_LT(file.string().size(), sizeof address.sun_path);
             std::strcpy(address.sun_path, file.c_str());
             // Binding creates the socket's entry in the file system, and that entry stays after
             // the descriptor is closed.
             ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
             ::close(fd);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before left a regular defaults.json and a kept file, which would get in the way
        // of planting the next one.
        fs::remove_all(temp.path() / "config");
        fs::create_directories(folder());
        const fs::path fifo = temp.path() / "config" / "elsewhere";
        c.make(file(), fifo);
        // Picks the path on which an open could block: the FIFO behind the link if there is one,
        // otherwise the store path itself.
        const fs::path reader = fs::is_fifo(fifo) ? fifo : file();
        bool empty = false;
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(testing::finishesWithoutWaitingOn(reader, [&] {
            empty = JsonFileDefaults(folder()).values().empty();
        })) << "loading waited on the file";
        EXPECT_TRUE(empty);

        JsonFileDefaults store(folder());
        store.setInteger("interval", 45);
        ::testing::internal::GetCapturedStderr();
        ASSERT_FALSE(store.keptDamagedFile().empty());
        // symlink_status looks at the entry without following it, so in the two link cases the
        // link itself is examined.
        EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(store.keptDamagedFile()))) << "the odd file itself is kept";
        EXPECT_EQ(JsonFileDefaults(folder()).integer("interval"), 45);
    }
}

// Limits the size of files this process may write, so that saving a large store fails half-way.
class FileSizeLimit {
public:
    // Going over the limit raises SIGXFSZ, which ends the process by default. It is ignored before
    // the limit drops, so an oversized write fails with an error instead.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous_;
        // Only the soft limit changes. An unprivileged process may raise it again up to the hard
        // limit, but could not undo a lowered hard limit.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the limit before the handler, so the default action is never active while the low
    // limit still holds.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

TEST_F(JsonFileDefaultsTest, FailedSaveKeepsTheOldFileAndLeavesNoTemporary) {
    JsonFileDefaults store(folder());
    store.setInteger("interval", 45);
    auto before = readText(file());
    // In base64 these 65536 bytes become 87384 characters, far beyond the roughly 1 KiB of
    // headroom given below, so the save starts but cannot finish.
    Bytes large(64 * 1024, 0x5A);
    {
        // The limit applies to the whole process, so the block keeps it to this one save.
        FileSizeLimit limit(before.size() + 1024);
        store.setData("blob", large);
    }
    EXPECT_EQ(readText(file()), before);
    EXPECT_EQ(namesIn(folder()), std::vector<std::string>{"defaults.json"});
    EXPECT_EQ(store.data("blob"), large) << "the value stays in memory";

    // The next save that can be made holds everything.
    store.setInteger("distance", 2);
    // A fresh store shows that the later save also wrote the blob whose own save had failed.
    JsonFileDefaults reloaded(folder());
    EXPECT_EQ(reloaded.data("blob"), large);
    EXPECT_EQ(reloaded.integer("distance"), 2);
}

// A regular file stands where a parent folder is needed, so no folder can be created below it,
// whatever the user's permissions.
TEST_F(JsonFileDefaultsTest, UnusableFolderKeepsValuesInMemory) {
    writeText(temp.path() / "plain-file", "not a folder");
    JsonFileDefaults store(temp.path() / "plain-file" / "dorvo");
    store.setInteger("interval", 45);
    EXPECT_EQ(store.integer("interval"), 45);
    EXPECT_EQ(readText(temp.path() / "plain-file"), "not a folder");
}

// Sets or clears environment variables for one test and restores them afterwards.
class ScopedEnvironment {
public:
    void set(const char* name, const char* value) {
        // Only the first call for a name records the old value. Setting HOME twice must still
        // restore what was there before the test, not the first test value.
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            // Copied into a string because a later setenv may invalidate the pointer from getenv.
            // nullopt records that the variable was not set at all.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            // The condition tests whether a value was recorded, not whether it has text, so a
            // variable that was set but empty is set to empty again.
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(JsonFileDefaultsPathTest, FollowsTheXdgConfigFolder) {
    struct Case {
        const char* configHome; // nullptr: unset
        const char* expected;
    };
    const Case cases[] = {
        {"/srv/conf", "/srv/conf/dorvo"},
        {nullptr, "/home/ada/.config/dorvo"},
        {"", "/home/ada/.config/dorvo"},
        {"relative/conf", "/home/ada/.config/dorvo"},
    };
    for (const auto& c : cases) {
        // Built inside the loop, so each case puts the variables back before the next one starts.
        ScopedEnvironment environment;
        environment.set("HOME", "/home/ada");
        environment.set("XDG_CONFIG_HOME", c.configHome);
        EXPECT_EQ(JsonFileDefaults::defaultPath(), fs::path(c.expected)) << (c.configHome ? c.configHome : "unset");
    }
}

} // namespace
} // namespace dorvo
