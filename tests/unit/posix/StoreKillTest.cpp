// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/posix/JsonFileDefaults.h"
#include "platform/linux/posix/StoreFileFormat.h"
#include "platform/sim/SimRunLoop.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace dorvo {
namespace {

namespace fs = std::filesystem;

// Each generation of settings sets every key from one number, so a file mixing two generations shows.
Bytes blobOf(std::int64_t generation) {
    // Sizes vary from save to save, so that a torn write would also change the file's length.
    Bytes blob(static_cast<std::size_t>(generation % 7 * 1500 + 100));
    for (std::size_t index = 0; index < blob.size(); ++index) {
        blob[index] = static_cast<std::uint8_t>(generation + static_cast<std::int64_t>(index));
    }
    return blob;
}

// The writing process: saves generation after generation, one save per pause in the writes, and after each
// save reports its number on `report`. Never returns.
[[noreturn]] void writeForever(const fs::path& folder, int report) {
    SimClock clock;
    SimRunLoop loop(clock);
    JsonFileDefaults store(folder, &loop);
    std::int64_t generation = store.integer("generation");
    while (true) {
        ++generation;
        store.setInteger("generation", generation);
        store.setInteger("interval", generation % 3600);
        store.setString("appearance", "generation " + std::to_string(generation));
        store.setBool("startupTipDismissed", generation % 2 == 1);
        store.setData("dorvo.profiles.v5", blobOf(generation));
        loop.advance(JsonFileDefaults::kSaveDelay);
        if (::write(report, &generation, sizeof generation) != sizeof generation) {
            ::_exit(2);
        }
    }
}

// The generation the file holds: absent when there is no file; fails the test when the file does not load
// or mixes generations.
std::optional<std::int64_t> generationOnDisk(const fs::path& file) {
    if (!fs::exists(file)) {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto values = StoreFileFormat::parseStore(text.str());
    if (!values) {
        ADD_FAILURE() << "the file does not load:\n" << text.str().substr(0, 400);
        return -1;
    }
    auto value = [&](const char* key) { return values->count(key) ? values->at(key) : DefaultsValue{}; };
    auto generation = std::get<std::int64_t>(value("generation"));
    EXPECT_EQ(values->size(), 5u);
    EXPECT_EQ(value("interval"), DefaultsValue{generation % 3600});
    EXPECT_EQ(value("appearance"), DefaultsValue{"generation " + std::to_string(generation)});
    EXPECT_EQ(value("startupTipDismissed"), DefaultsValue{generation % 2 == 1});
    EXPECT_EQ(value("dorvo.profiles.v5"), DefaultsValue{blobOf(generation)});
    return generation;
}

// A folder in memory (tmpfs) when the system has one: a killed process leaves the page cache behind, so the
// file's fate after a kill does not depend on the disk, and without waiting for the disk's fsync each round
// sees many saves. Removed with everything in it when the object goes away.
class KillFolder {
public:
    KillFolder() {
        std::string pattern = fs::is_directory("/dev/shm") ? "/dev/shm/dorvo-kill-XXXXXX" : "/tmp/dorvo-kill-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "cannot make " << pattern;
        }
        path_ = pattern;
    }
    ~KillFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::uint64_t seedFromEnvironment() {
    const char* text = std::getenv("DORVO_KILL_SEED");
    return text != nullptr ? std::strtoull(text, nullptr, 10) : 20251217;
}

// A process that saves settings in a loop is killed with SIGKILL at random moments. After each kill the file
// loads and holds the last generation the writer finished saving or the one after it: never a mix, never nothing.
// Each round waits for 0 to 2 finished saves (so that a busy machine that is slow to start the writer still sees
// kills inside saves), then kills after a random part of one save's duration, as measured on the way.
// 1,000 kills in four shards, which the test run spreads over the cores; shard n plays seed + n
// (DORVO_KILL_SEED, default 20251217), so DORVO_KILL_SEED=<printed seed> replays a shard as shard 0.
class StoreKillTest : public ::testing::TestWithParam<int> {};

TEST_P(StoreKillTest, KilledWriterLeavesTheOldOrTheNewSettings) {
    using Clock = std::chrono::steady_clock;
    constexpr int kKills = 250;
    const auto seed = seedFromEnvironment() + static_cast<std::uint64_t>(GetParam());
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<int> savesToWaitFor(0, 2);
    std::uniform_real_distribution<double> partOfASave(0, 1.5);
    KillFolder temp;
    const auto folder = temp.path() / "dorvo";
    const auto file = folder / "defaults.json";

    std::optional<std::int64_t> previous; // the generation on disk before this round
    double saveSeconds = 0.001;           // running average of one save's duration
    int roundsThatSaved = 0;
    auto started = Clock::now();
    for (int round = 0; round < kKills; ++round) {
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeEnds[0]);
            writeForever(folder, pipeEnds[1]);
        }
        ::close(pipeEnds[1]);
        std::optional<std::int64_t> reported;
        std::int64_t generation = 0;
        auto lastReport = Clock::now();
        for (int wait = savesToWaitFor(random); wait > 0; --wait) {
            ASSERT_EQ(::read(pipeEnds[0], &generation, sizeof generation), sizeof generation);
            auto now = Clock::now();
            if (reported) {
                saveSeconds = 0.9 * saveSeconds + 0.1 * std::chrono::duration<double>(now - lastReport).count();
            }
            reported = generation;
            lastReport = now;
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(partOfASave(random) * saveSeconds));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer stopped on its own";
        while (::read(pipeEnds[0], &generation, sizeof generation) == sizeof generation) {
            reported = generation;
        }
        ::close(pipeEnds[0]);

        auto finished = reported ? reported : previous;
        auto onDisk = generationOnDisk(file);
        if (!finished) {
            // Nothing was saved yet, or the very first save got as far as its rename.
            EXPECT_TRUE(!onDisk || *onDisk == 1) << "round " << round << ", seed " << seed;
        } else {
            ASSERT_TRUE(onDisk.has_value()) << "the file is gone after round " << round << ", seed " << seed;
            EXPECT_TRUE(*onDisk == *finished || *onDisk == *finished + 1)
                << "round " << round << ": on disk " << *onDisk << ", last finished " << *finished << ", seed " << seed;
        }
        if (HasFailure()) {
            return;
        }
        roundsThatSaved += onDisk != previous ? 1 : 0;
        previous = onDisk;
    }
    int leftovers = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        leftovers += entry.path().filename().string().find(".tmp-") != std::string::npos ? 1 : 0;
        EXPECT_EQ(entry.path().filename().string().find(".damaged-"), std::string::npos);
    }
    auto seconds = std::chrono::duration<double>(Clock::now() - started).count();
    std::printf("%d kills in %.1f s (seed %llu): the file changed in %d rounds, %d kills landed inside a save "
                "(temporary file left), one save takes %.2f ms, last generation %lld\n",
                kKills, seconds, static_cast<unsigned long long>(seed), roundsThatSaved, leftovers, saveSeconds * 1000,
                static_cast<long long>(previous.value_or(0)));
}

INSTANTIATE_TEST_SUITE_P(Shards, StoreKillTest, ::testing::Range(0, 4));

} // namespace
} // namespace dorvo
