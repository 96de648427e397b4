// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/GlobalShortcut.h"
#include "settings/SettingsSafety.h"
#include "support/EngineFixture.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace dorvo::testing {
namespace {

// A week of virtual time on the simulated platform under a seeded random stream of events, with the
// controller's invariants checked after every event. DORVO_SOAK_SEED replays a run; each shard (a test of its
// own, so that shards run in parallel) plays a week from its own seed.
constexpr int kShards = 4;
// A lower bound, since play() also waits for the week to end. The waits drawn in step() average 16
// s, plus about 7.6 s for the occasional long sleep (1 in 240 events, 1830 s on average), so
// 25,000 events cover roughly 6.8 days and both bounds are reached at about the same time.
constexpr int kEventsPerShard = 25'000;
constexpr double kWeekSeconds = 7 * 86400;
// 2026-03-05 15:00 UTC, 10:00 in New York: the week holds the switch to daylight-saving time (8 March).
const Date kSoakStart = dateFromSecondsSince1970(1772722800.0);

// Gives the seed of shard 0; the others add their index to it. A value without leading digits
// parses as 0, which is a usable seed too.
std::uint64_t baseSeed() {
    const char* text = std::getenv("DORVO_SOAK_SEED");
    return text != nullptr ? std::strtoull(text, nullptr, 10) : 1765965600;
}

// The pools are small on purpose of the checks: events, rules and triggers draw from the same
// names, so a random launch or mount often hits a configured one.
const std::vector<std::string> kApps = {"com.example.Editor", "com.example.Mail", "com.example.Player",
                                        "com.example.Terminal"};
const std::vector<std::string> kVolumes = {"Backup", "Camera", "Stick"};

// Accepts only the complete set of status texts, so a new or reworded message in the controller
// fails the soak until it is added here.
bool knownStatus(const std::string& text) {
    static const std::vector<std::string> exact = {
        "Open Dorvo and activate after unlocking or waking.",
        "Dorvo's on smoko. Activate to resume.",
        "Check settings — a value is outside the allowed range.",
        "Shift finished. Dorvo's on smoko.",
        "Job done — the app has closed.",
        "Dorvo's on smoko.",
        "Lunch break — back after smoko.",
        "Waiting for mains power.",
        "Low Power Mode is on.",
        "Accessibility permission required.",
        "Dorvo's on the clock.",
        "Couldn't keep macOS awake. Try activating again.",
        "Dorvo's on smoko — permission required",
    };
    if (std::find(exact.begin(), exact.end(), text) != exact.end()) {
        return true;
    }
    // The strict size comparison demands at least one character in the gap and keeps prefix and
    // suffix from overlapping: "Giving way to ." has 15 characters, 14 + 1, and is refused.
    auto between = [&](std::string_view prefix, std::string_view suffix) {
        return text.size() > prefix.size() + suffix.size() && text.starts_with(prefix) && text.ends_with(suffix);
    };
    return between("Dorvo's on smoko until ", ".") || between("Giving way to ", ".") ||
           between("Battery at ", "% — saving the last bit.");
}

class SoakTest : public ::testing::TestWithParam<int> {};

// A fixture used as an ordinary object: SoakTest constructs it with the shard's seed and calls
// play(), so the test framework does not run it or call its set-up hooks.
class Soak : public EngineFixture {
public:
    explicit Soak(std::uint64_t seed) : EngineFixture(kSoakStart), random(seed) {}
    // Only makes the class concrete; the work is in play().
    void TestBody() override {}

    // Plays the week; prints the figures, or the seed to replay on a failure.
    void play(int shard) {
        // Used for messages only. It must be the same sum that SoakTest passes to the constructor,
        // or the figures would name a seed that was not played.
        const std::uint64_t seed = baseSeed() + static_cast<std::uint64_t>(shard);
        auto started = std::chrono::steady_clock::now();
        // Granted before the launch, so the controller starts with the permission; the
        // "permission" event takes it away and gives it back later.
        sim.accessibility().setTrusted(true);
        launch();
        int events = 0;
        int working = 0;
        int armed = 0;
        // Both bounds must be met. Virtual time moves in step(), so the loop depends on every
        // event advancing the clock.
        while (events < kEventsPerShard || secondsBetween(kSoakStart, now()) < kWeekSeconds) {
            const char* event = step();
            ++events;
            check(event, events, seed);
            // These count events after which the state held, not time spent in it.
            working += controller->running() ? 1 : 0;
            armed += controller->locked() ? 0 : 1;
            // A failed ASSERT leaves only check(), not this loop, so the failure has to be asked
            // for here. The message prints the base seed, because a replay adds the shard index
            // again.
            if (::testing::Test::HasFatalFailure()) {
                std::printf("soak failed: replay with DORVO_SOAK_SEED=%llu (shard %d)\n",
                            static_cast<unsigned long long>(baseSeed()), shard);
                return;
            }
        }
        auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::printf(
            "soak shard %d (seed %llu): %d events over %.1f virtual days in %.1f s; working after %d, armed after %d, "
            "%d pointer moves\n",
            shard, static_cast<unsigned long long>(seed), events, secondsBetween(kSoakStart, now()) / 86400, seconds,
            working, armed, static_cast<int>(sim.pointerEvents().posted().size()));
    }

    // One random event; returns its name for the failure message.
    const char* step() {
        // Time passes before the event, with a mean gap of 16 s (rate 1/16). Many gaps are
        // therefore short and a few are long, which lets events fall both between and after timer
        // periods.
        advance(std::exponential_distribution<double>(1.0 / 16.0)(random));
        // Draws 0 to 23, with 23 going to the default branch. A new case needs a larger count
        // here. Any added or removed draw shifts all later ones, so old seeds then play a
        // different week.
        switch (pick(24)) {
        case 0:
            sim.workspace().launchApp(any(kApps));
            return "launch";
        case 1:
            sim.workspace().quitApp(any(kApps));
            return "quit";
        case 2:
            sim.workspace().activateApp(any(kApps));
            return "activate";
        case 3:
            // The coin ignores the current state, so connecting a screen twice and disconnecting
            // an absent one are part of the test. The volumes below work the same way.
            if (pick(2) == 0) {
                sim.screens().connect(SimScreens::externalDisplay());
            } else {
                sim.screens().disconnect(*SimScreens::externalDisplay().id);
            }
            return "screen";
        case 4:
            if (pick(2) == 0) {
                sim.volumes().mount(any(kVolumes));
            } else {
                sim.volumes().unmount(any(kVolumes));
            }
            return "volume";
        case 5:
            sim.powerSources().setBatteryPercent(pick(101), pick(2) == 0);
            return "power";
        case 6:
            sim.powerSources().setLowPowerMode(pick(4) == 0);
            return "low power";
        case 7:
            sim.systemEvents().post(SystemEvent::WillSleep);
            if (pick(10) == 0) {
                advance(std::uniform_real_distribution<double>(60, 3600)(random)); // asleep, then awake
            }
            return "sleep";
        case 8:
            sim.systemEvents().post(pick(2) == 0 ? SystemEvent::ScreenIsLocked : SystemEvent::ScreensDidSleep);
            return "lock";
        case 9:
            sim.consoleSession().setInteractive(pick(5) != 0);
            return "console session";
        case 10: {
            // Presses whatever shortcut is set at this moment, so the press follows the changes
            // made by the "power settings" event; None has no key to press.
            auto hotkey = controller->preferences().hotkey;
            if (hotkey != Shortcut::None) {
                sim.hotKeys().press(GlobalShortcut::keyCode(hotkey), GlobalShortcut::modifiers(hotkey));
            }
            return "hot key";
        }
        case 11:
            // One in three activations has an end time, 0 to 7199 s ahead, so a shift that ends at
            // the very moment it starts occurs as well.
            activateFromPanel(pick(3) == 0 ? std::optional<Date>(addSeconds(now(), pick(7200))) : std::nullopt);
            return "activate from panel";
        case 12:
            arm();
            return "arm";
        case 13:
            clickInPanel();
            controller->toggleRunning();
            return "toggle";
        case 14:
            controller->stop();
            return "stop";
        case 15:
            controller->snooze(std::vector<int>{5, 15, 30, 60}[pick(4)]);
            return "snooze";
        case 16:
            controller->extendShift();
            return "extend";
        case 17:
            setPreferences([&](Preferences& p) { p.mode = allChoices<Mode>()[pick(3)]; });
            return "mode";
        case 18:
            // None of these intervals is 15, so after this event check() can tell movement timers
            // from the automation timer.
            controller->setInterval(std::vector<int>{5, 10, 30, 60, 300}[pick(5)]);
            controller->setShift(std::vector<int>{0, 30, 60, 480}[pick(4)]);
            return "interval and shift";
        case 19:
            setPreferences([&](Preferences& p) {
                p.rules.clear();
                // The count is drawn once, giving 0 to 2 rules. Apps are drawn independently, so
                // both rules may name the same app with opposite actions.
                for (int index = pick(3); index > 0; --index) {
                    AppRule rule("App", any(kApps));
                    rule.action = pick(2) == 0 ? RuleAction::ActivateWhileOpen : RuleAction::PauseWhenFrontmost;
                    p.rules.push_back(rule);
                }
                p.volumeTrigger = pick(2) == 0 ? "" : any(kVolumes);
                p.displayTrigger = pick(2) == 0;
                p.endWithApp = pick(4) == 0 ? any(kApps) : "";
            });
            return "rules and triggers";
        case 20:
            setPreferences([&](Preferences& p) {
                p.rosters.clear();
                if (pick(3) != 0) {
                    Roster roster;
                    // All seven days are on, so only the times decide. Start and end are minutes
                    // of the day, 0 to 1439, and may be equal.
                    roster.days = {1, 2, 3, 4, 5, 6, 7};
                    roster.start = pick(1440);
                    roster.end = pick(1440); // may cross midnight
                    roster.lunch = pick(2) == 0;
                    p.rosters.push_back(roster);
                }
            });
            return "roster";
        case 21:
            setPreferences([&](Preferences& p) {
                p.hotkey = allChoices<Shortcut>()[pick(4)];
                p.acOnly = pick(3) == 0;
                p.batteryCutoff = pick(91);
                p.respectLowPower = pick(2) == 0;
                p.displayAwake = pick(2) == 0;
            });
            return "power settings";
        case 22:
            sim.accessibility().setTrusted(pick(6) != 0);
            return "permission";
        default:
            controller->pause();
            return "pause";
        }
    }

    // The invariants; a failure names the event and the seed.
    void check(const char* event, int index, std::uint64_t seed) {
        const auto& mode = controller->preferences().mode;
        bool running = controller->running();
        auto held = sim.powerManagement().held().size();
        // Called only when an assertion fails, as the streamed message is not evaluated otherwise;
        // passing events build no strings.
        auto where = [&] {
            return std::string(event) + " (event " + std::to_string(index) + ", seed " + std::to_string(seed) + ")";
        };
        // A power assertion is held exactly while working in a mode other than Wiggle. Comparing
        // with 1 also catches a second assertion leaked by a restart.
        ASSERT_EQ(held, running && mode != Mode::Wiggle ? 1u : 0u) << "assertions after " << where();
        int movement = timersWith(static_cast<double>(controller->interval()), true);
        // With an interval of 15 the automation timer would be counted as a movement timer, so the
        // count proves nothing and is skipped.
        if (controller->interval() != 15) { // the automation timer's period
            ASSERT_EQ(movement, running && mode != Mode::QuietKeepAwake ? 1 : 0) << "movement timers after " << where();
        }
        // Disarmed means fully quiet: no work, no power assertion, no timer of any kind and no
        // observer of apps, volumes or screens. Anything that arming registers must be released
        // again, or it shows up here.
        if (controller->locked()) {
            ASSERT_FALSE(running) << where();
            ASSERT_EQ(held, 0u) << where();
            ASSERT_TRUE(sim.runLoop().timers().empty()) << "a timer is left over while disarmed after " << where();
            for (auto e : {WorkspaceEvent::DidLaunchApplication, WorkspaceEvent::DidTerminateApplication,
                           WorkspaceEvent::DidActivateApplication}) {
                ASSERT_EQ(sim.workspace().observerCount(e), 0) << where();
            }
            ASSERT_EQ(sim.workspace().runningApplicationsObserverCount(), 0) << where();
            ASSERT_EQ(sim.volumes().observerCount(VolumeEvent::DidMount), 0) << where();
            ASSERT_EQ(sim.volumes().observerCount(VolumeEvent::DidUnmount), 0) << where();
            ASSERT_EQ(sim.screens().observerCount(), 0) << where();
        }
        ASSERT_TRUE(knownStatus(controller->statusText()))
            << "\"" << controller->statusText() << "\" after " << where();
    }

    // The upper end of the distribution is inclusive, hence count - 1: pick(4) gives 0 to 3. The
    // count must be at least 1.
    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); }
    // Returns a reference into the list, which must not be empty and must outlive the use; the
    // callers pass the constants above.
    const std::string& any(const std::vector<std::string>& items) {
        return items[static_cast<std::size_t>(pick(static_cast<int>(items.size())))];
    }

    // The single source of chance for the whole run, so the seed fixes the sequence of numbers
    // drawn.
    std::mt19937_64 random;
};

TEST_P(SoakTest, AWeekOfRandomEventsKeepsTheInvariants) {
    Soak soak(baseSeed() + static_cast<std::uint64_t>(GetParam()));
    soak.play(GetParam());
}

// The end of the range is excluded: four shards get the parameters 0 to 3.
INSTANTIATE_TEST_SUITE_P(Shards, SoakTest, ::testing::Range(0, kShards));

} // namespace
} // namespace dorvo::testing
