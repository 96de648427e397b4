// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of reading stored settings: the structural pre-check alone and the whole guarded decode,
// on documents of about 200 KB and 2 MB that stay within the pre-check's limits. The figures to
// compare are ns_per_byte across the two sizes: equal figures mean the cost grows linearly.

#include "settings/SettingsJson.h"
#include "settings/SettingsSafety.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

using namespace dorvo;

// A piece of text of `length` bytes mixing ASCII, slashes (written as "\/") and two-byte letters.
std::string filler(std::size_t length, char seed) {
    std::string text;
    while (text.size() < length) {
        text += seed;
        text += "/é-";
        seed = static_cast<char>('a' + (seed - 'a' + 1) % 26);
    }
    text.resize(length);
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0xC0) {
        text.pop_back(); // never end on half a letter
    }
    return text;
}

Profile bulkyProfile(std::size_t index) {
    Preferences preferences;
    for (int r = 0; r < 8; ++r) {
        preferences.rules.emplace_back(filler(1500, static_cast<char>('a' + r)), "com.example." + filler(180, 'x'));
    }
    preferences.rosters.resize(2);
    return Profile("Profile " + std::to_string(index), preferences, 30, 1, 0);
}

// A profile list of at most `target` bytes, as close to it as whole profiles allow; long rule
// names keep it under 10,000 member names.
Bytes profileDocument(std::size_t target) {
    auto one = SettingsJson::encode(std::vector<Profile>{bulkyProfile(0)}).size();
    std::vector<Profile> profiles;
    for (std::size_t i = 0; i < target / one + 1; ++i) {
        profiles.push_back(bulkyProfile(i));
    }
    auto bytes = SettingsJson::encode(profiles);
    while (bytes.size() > target) {
        profiles.pop_back();
        bytes = SettingsJson::encode(profiles);
    }
    return bytes;
}

// An array of objects whose member names carry a \u escape, so every name goes through the
// JSON reader: the pre-check's slowest per-byte path.
Bytes escapedNameDocument(std::size_t target) {
    std::string text = "[";
    std::size_t index = 0;
    while (text.size() + 260 < target) {
        text += index == 0 ? "{" : (index % 50 == 0 ? "},{" : ",");
        auto number = std::to_string(index % 50);
        text += "\"\\u0041" + std::string(240 - number.size(), 'n') + number + "\":" + std::to_string(index);
        ++index;
    }
    text += "}]";
    return Bytes(text.begin(), text.end());
}

void report(benchmark::State& state, std::size_t size) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.counters["bytes"] = static_cast<double>(size);
    state.counters["ns_per_byte"] = benchmark::Counter(
        static_cast<double>(size) / 1e9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void checkProfiles(benchmark::State& state) {
    auto bytes = profileDocument(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        SettingsSafety::checkJSON(bytes);
    }
    report(state, bytes.size());
}

void decodeProfiles(benchmark::State& state) {
    auto bytes = profileDocument(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto profiles = SettingsSafety::decode<std::vector<Profile>>(bytes);
        benchmark::DoNotOptimize(profiles.data());
    }
    report(state, bytes.size());
}

void checkEscapedNames(benchmark::State& state) {
    auto bytes = escapedNameDocument(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        SettingsSafety::checkJSON(bytes);
    }
    report(state, bytes.size());
}

BENCHMARK(checkProfiles)->Arg(200'000)->Arg(2'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(decodeProfiles)->Arg(200'000)->Arg(2'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(checkEscapedNames)->Arg(200'000)->Arg(2'000'000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
