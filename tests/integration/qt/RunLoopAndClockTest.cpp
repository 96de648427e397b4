// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/posix/PosixClock.h"
#include "platform/linux/qt/QtLocaleFormat.h"
#include "platform/linux/qt/QtRunLoop.h"
#include "support/ScopedEnv.h"
#include "support/TempHome.h"
#include "support/qt/PrivateBus.h"

#include <QDateTime>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace dorvo {
namespace {

using dorvo::testing::waitUntil;
using namespace std::chrono_literals;

// Checks the Qt run loop, the POSIX clock and the locale formatter with real timers, files and
// environment variables. The run loop tests schedule work and then use waitUntil to let it fire
// until a condition holds or the time limit passes; a condition that stays false serves as a plain
// pause. The clock tests share a fixture whose temporary folder takes the place of the system's
// zone files, and they build a new clock for each zone reading. The formatter tests give fixed
// dates to several locales and compare the text.
TEST(QtRunLoopTest, TimersAndDelayedWorkFireInTimeOrderAndOneShotsEndTheirTimers) {
    QtRunLoop loop;
    std::vector<std::string> fired;
    // The latest is scheduled first, so the expected order can only come from the due times, not
    // from the order of the calls.
    auto late = loop.after(0.06, [&] { fired.push_back("after 60 ms"); });
    auto oneShot = loop.scheduleTimer(0.03, false, 0, RunLoopMode::Default, [&] { fired.push_back("timer 30 ms"); });
    auto now = loop.after(0, [&] { fired.push_back("next turn"); });
    ASSERT_TRUE(waitUntil([&] { return fired.size() == 3; }, 2s));
    EXPECT_EQ(fired, (std::vector<std::string>{"next turn", "timer 30 ms", "after 60 ms"}));
    EXPECT_FALSE(oneShot->isValid());
    // Finished timers and delayed work leave the count even though their handles are still held
    // here.
    EXPECT_EQ(loop.liveCount(), 0u);
}

TEST(QtRunLoopTest, RepeatingTimerFiresUntilInvalidatedEvenWithoutItsHandle) {
    QtRunLoop loop;
    int unheld = 0;
    loop.scheduleTimer(0.01, true, 0, RunLoopMode::Common, [&] { ++unheld; }); // handle dropped at once
    int held = 0;
    // Declared apart from its assignment because the callback captures it by reference and uses it
    // only when it fires.
    std::shared_ptr<Timer> timer;
    timer = loop.scheduleTimer(0.01, true, 0.001, RunLoopMode::Common, [&] {
        if (++held == 3) {
            timer->invalidate(); // from inside its own firing
        }
    });
    // Both timers run every 10 ms, so six firings of the unheld one leave the held one time for
    // more than three, had invalidate() not stopped it.
    ASSERT_TRUE(waitUntil([&] { return unheld >= 6; }, 3s));
    EXPECT_EQ(held, 3);
    EXPECT_FALSE(timer->isValid());
    // The timer's settings stay readable after it has been invalidated.
    EXPECT_TRUE(timer->repeats());
    EXPECT_DOUBLE_EQ(timer->interval(), 0.01);
    EXPECT_DOUBLE_EQ(timer->tolerance(), 0.001);
    EXPECT_EQ(loop.liveCount(), 1u); // only the unheld one
}

TEST(QtRunLoopTest, CancelledWorkNeverRunsAndNothingOutlivesTheLoop) {
    int ran = 0;
    {
        QtRunLoop loop;
        auto work = loop.after(0.01, [&] { ++ran; });
        work->cancel();
        EXPECT_TRUE(work->isCancelled());
        loop.after(0.02, [&] { ++ran; }); // still pending when the loop goes away
        loop.scheduleTimer(0.02, true, 0, RunLoopMode::Default, [&] { ++ran; });
        // Shorter than the 10 ms and 20 ms delays, so the loop is destroyed while work is still
        // pending.
        waitUntil([] { return false; }, 5ms);
    }
    // Goes past all the due times, so a callback that survived the cancellation or the loop would
    // have run by now.
    waitUntil([] { return false; }, 60ms);
    EXPECT_EQ(ran, 0);
}

TEST(QtRunLoopTest, ToleranceChoosesQtsTimerAccuracy) {
    struct Case {
        double interval;
        double tolerance;
        Qt::TimerType expected;
    };
    // Qt's CoarseTimer may be off by 5 % of the interval. For 5 s that is 0.25 s, within the 0.5 s
    // allowed; for 100 s it is 5 s, far more than 0.5 s, so the precise type is expected. For 30 s
    // it would be 1.5 s, above the 1 s allowed, whereas VeryCoarseTimer keeps to whole seconds. An
    // interval of 0 stays precise whatever the tolerance.
    const Case cases[] = {
        {.interval = 0.05, .tolerance = 0, .expected = Qt::PreciseTimer},  // deadlines and snooze ends
        {.interval = 30, .tolerance = 1, .expected = Qt::VeryCoarseTimer}, // pointer movement, 1 s slack
        {.interval = 5, .tolerance = 0.5, .expected = Qt::CoarseTimer},    // 10 % of a short interval
        {.interval = 15, .tolerance = 2, .expected = Qt::CoarseTimer},     // automation re-evaluation
        {.interval = 100, .tolerance = 0.5, .expected = Qt::PreciseTimer}, // less slack than Qt's 5 %
        {.interval = 0, .tolerance = 1, .expected = Qt::PreciseTimer},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QtRunLoop::timerTypeFor(c.interval, c.tolerance), c.expected)
            << c.interval << " s with " << c.tolerance << " s";
    }
}

class PosixClockTest : public ::testing::Test {
protected:
    // TZ takes precedence over the files, so a value inherited from the machine running the tests
    // would hide what they set up.
    void SetUp() override { env.set("TZ", nullptr); }
    // The temporary stream closes at the end of the statement, so the text is on file before a
    // clock reads it.
    void writeTimezoneFile(const std::string& text) { std::ofstream(dir.path() / "timezone") << text; }
    PosixClock clock() { return PosixClock(dir.path() / "localtime", dir.path() / "timezone"); }

    dorvo::testing::TempDir dir;
    dorvo::testing::ScopedEnv env;
};

TEST_F(PosixClockTest, ZoneComesFromTzThenTheLocaltimeLinkThenTheTimezoneFile) {
    EXPECT_EQ(clock().timeZoneName(), "UTC"); // nothing says anything

    // The line break at the end must not become part of the name. This file stays in place below,
    // which shows that the link wins over it.
    writeTimezoneFile("Asia/Beirut\n");
    EXPECT_EQ(clock().timeZoneName(), "Asia/Beirut");

    std::filesystem::create_symlink("/usr/share/zoneinfo/Australia/Sydney", dir.path() / "localtime");
    EXPECT_EQ(clock().timeZoneName(), "Australia/Sydney");

    // A change of the link shows at the next reading.
    std::filesystem::remove(dir.path() / "localtime");
    // The zone is the part of the target after zoneinfo/, without a leading posix/, and a relative
    // target works like an absolute one.
    std::filesystem::create_symlink("../usr/share/zoneinfo/posix/America/New_York", dir.path() / "localtime");
    EXPECT_EQ(clock().timeZoneName(), "America/New_York");

    // A plain name, one with a leading colon and a full zoneinfo path all give the same zone, and
    // each wins over the link.
    for (const char* tz : {"Europe/Berlin", ":Europe/Berlin", "/usr/share/zoneinfo/Europe/Berlin"}) {
        env.set("TZ", tz);
        EXPECT_EQ(clock().timeZoneName(), "Europe/Berlin") << tz;
    }
    // A POSIX rule or a path outside zoneinfo names no zone: the system's zone stands.
    for (const char* tz : {"EST5EDT,M3.2.0,M11.1.0", "../../etc/passwd", "/etc/passwd"}) {
        env.set("TZ", tz);
        EXPECT_EQ(clock().timeZoneName(), "America/New_York") << tz;
    }
}

TEST_F(PosixClockTest, UptimeIsMonotonicAndWallTimeIsTheSystemClock) {
    PosixClock c = clock();
    double before = c.uptime();
    auto wallBefore = std::chrono::system_clock::now();
    waitUntil([] { return false; }, 20ms);
    // Leaves 1 ms of leeway below the 20 ms pause.
    EXPECT_GE(c.uptime() - before, 0.019);
    // The two clocks are read at slightly different moments, so a small difference is allowed.
    EXPECT_LE(std::chrono::abs(c.now() - std::chrono::system_clock::now()), std::chrono::milliseconds(50));
    EXPECT_GT(c.now(), wallBefore);
}

TEST(QtLocaleFormatTest, FollowsTheLocale) {
    const LocalDateTime morning{.year = 2026, .month = 12, .day = 14, .hour = 9, .minute = 0};
    const LocalDateTime afternoon{.year = 2026, .month = 12, .day = 14, .hour = 15, .minute = 45};
    QtLocaleFormat us(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(us.shortTime(afternoon), "3:45 PM");
    EXPECT_EQ(us.abbreviatedDateTime(morning), "Dec 14, 2026 at 9:00 AM");
    QtLocaleFormat german(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(german.shortTime(afternoon), "15:45");
    // Checked by its parts, since the exact German wording comes from Qt's locale data.
    const std::string germanDate = german.abbreviatedDateTime(morning);
    EXPECT_NE(germanDate.find("Dez"), std::string::npos) << germanDate;
    EXPECT_NE(germanDate.find("09:00"), std::string::npos) << germanDate;
    EXPECT_EQ(germanDate.find(" at "), std::string::npos) << germanDate;
}

// One style for every date and time Dorvo shows: the text of a date is what a date-and-time field shows with
// the pattern the same format gives it, and no time carries seconds (the C locale's short time has them).
TEST(QtLocaleFormatTest, DatesAndFieldsShareOneStyleWithoutSeconds) {
    // The digits 37 occur in no other part of this date and time, so finding them in a text means
    // that the seconds were shown.
    const LocalDateTime late{.year = 2025, .month = 12, .day = 17, .hour = 11, .minute = 5, .second = 37};
    const QDateTime lateQt(QDate(2025, 12, 17), QTime(11, 5, 37));
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::English, QLocale::UnitedKingdom), QLocale(QLocale::German),
                                  QLocale(QLocale::French), QLocale(QLocale::Japanese)}) {
        SCOPED_TRACE(locale.name().toStdString());
        QtLocaleFormat format(locale);
        const std::string text = format.abbreviatedDateTime(late);
        EXPECT_EQ(text, locale.toString(lateQt, QString::fromStdString(format.dateTimeFieldFormat())).toStdString());
        EXPECT_EQ(text.find("37"), std::string::npos) << text;
        EXPECT_EQ(format.shortTime(late).find("37"), std::string::npos) << format.shortTime(late);
        // The year must appear with all four digits, not shortened to 25.
        EXPECT_NE(text.find("2025"), std::string::npos) << text;
    }
    EXPECT_EQ(QtLocaleFormat(QLocale::c()).abbreviatedDateTime(late), "17 Dec 2025, 11:05");
    EXPECT_EQ(QtLocaleFormat(QLocale::c()).shortTime(late), "11:05");
}

} // namespace
} // namespace dorvo
