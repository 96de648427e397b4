// SPDX-License-Identifier: GPL-3.0-or-later
// What editing a setting costs on disk: one save of the settings file (temporary file, fsync, rename, fsync of
// the folder) with a typical store, and a stepper held down for 50 steps, which the store saves once, a second
// after the last step. The counter `saves` is the number of files written per iteration; the time per iteration
// of the second case is what the 50 steps cost the main thread in all.

#include "platform/linux/posix/JsonFileDefaults.h"
#include "platform/sim/SimRunLoop.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace dorvo;
namespace fs = std::filesystem;

// A folder beside the build (on the same disk as a user's home would be), removed afterwards.
struct BenchFolder {
    BenchFolder() {
        std::string pattern = (fs::current_path() / "dorvo-store-bench-XXXXXX").string();
        path = ::mkdtemp(pattern.data()) != nullptr ? fs::path(pattern) : fs::temp_directory_path();
    }
    ~BenchFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

// About what a user with a dozen rules and a few profiles stores.
void fillTypicalStore(Defaults& store) {
    store.setData("dorvo.preferences.v5", Bytes(4 * 1024, '{'));
    store.setData("dorvo.profiles.v5", Bytes(16 * 1024, '['));
    store.setInteger("interval", 30);
    store.setInteger("distance", 1);
    store.setInteger("shift", 60);
    store.setString("appearance", "System");
    store.setBool("startupTipDismissed", true);
}

void OneSave(benchmark::State& state) {
    BenchFolder folder;
    JsonFileDefaults store(folder.path / "dorvo");
    fillTypicalStore(store);
    std::int64_t value = 0;
    int before = store.fileWrites();
    for (auto _ : state) {
        store.setInteger("interval", 30 + (++value % 60));
    }
    state.counters["saves"] = benchmark::Counter(store.fileWrites() - before, benchmark::Counter::kAvgIterations);
}
BENCHMARK(OneSave)->Unit(benchmark::kMillisecond);

void FiftyStepsOfAStepper(benchmark::State& state) {
    BenchFolder folder;
    SimClock clock;
    SimRunLoop loop(clock);
    JsonFileDefaults store(folder.path / "dorvo", &loop);
    fillTypicalStore(store);
    loop.advance(JsonFileDefaults::kSaveDelay);
    int before = store.fileWrites();
    for (auto _ : state) {
        for (int step = 0; step < 50; ++step) {
            store.setInteger("interval", 30 + step);
            loop.advance(0.05); // the stepper's auto-repeat
        }
        loop.advance(JsonFileDefaults::kSaveDelay);
    }
    state.counters["saves"] = benchmark::Counter(store.fileWrites() - before, benchmark::Counter::kAvgIterations);
}
BENCHMARK(FiftyStepsOfAStepper)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
