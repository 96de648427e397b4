// SPDX-License-Identifier: GPL-3.0-or-later
// The hot key on GNOME: a custom shortcut in GNOME's keyboard settings, written through gsettings with GNOME's
// installed schemas (into a keyfile of the test's own instead of dconf: the same keys either way).
#include "platform/linux/wayland/GnomeHotKeys.h"

#include "support/qt/GnomeSettings.h"
#include "support/qt/PrivateBus.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <vector>

namespace dorvo {
namespace {

const QString kList = QString::fromLatin1(GnomeHotKeys::kListSchema);
const QString kEntry = QString::fromLatin1(GnomeHotKeys::kEntrySchema) + ":" + GnomeHotKeys::kEntryPath;
constexpr std::uint32_t kW = 13;
constexpr std::uint32_t kControlAlt = 0x1800;

using testing::waitUntil;

// Asks for the combination and waits for GNOME's settings to take it: the registration, or null when refused.
std::unique_ptr<Subscription> request(GnomeHotKeys& keys, std::uint32_t keyCode, std::uint32_t modifiers,
                                      std::uint32_t id = 1) {
    auto verdict = std::make_shared<std::optional<bool>>();
    auto key =
        keys.requestHotKey(keyCode, modifiers, 0x444F5256, id, [verdict](bool registered) { *verdict = registered; });
    waitUntil([&] { return verdict->has_value(); });
    return verdict->value_or(false) ? std::move(key) : nullptr;
}

// Nothing is written before the user agrees; then Dorvo's entry joins the user's own with the keys, its name
// and the command that reaches the running Dorvo. Unregistering clears the keys and keeps the entry, which a
// later run takes as the earlier yes.
TEST(GnomeHotKeysTest, TheShortcutIsWrittenOnlyAfterTheUsersYesAndKeptDisabledAfterwards) {
    testing::GnomeSettings settings;
    const QString own = QStringLiteral("['/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/']");
    ASSERT_TRUE(settings.set(kList, QStringLiteral("custom-keybindings"), own));

    GnomeHotKeys keys(true);
    ASSERT_TRUE(waitUntil([&] { return keys.checked(); }));
    ASSERT_TRUE(keys.available()) << keys.status().whyNot;
    EXPECT_TRUE(keys.needsAgreement());
    EXPECT_FALSE(request(keys, kW, kControlAlt, 1));
    EXPECT_EQ(settings.get(kList, QStringLiteral("custom-keybindings")), own);

    keys.agree();
    int presses = 0;
    auto handler = keys.installHandler([&presses] { ++presses; });
    auto registration = request(keys, kW, kControlAlt, 1);
    ASSERT_TRUE(registration);
    EXPECT_EQ(settings.get(kList, QStringLiteral("custom-keybindings")),
              QStringLiteral("['/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/', "
                             "'/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/dorvo/']"));
    EXPECT_EQ(settings.get(kEntry, QStringLiteral("name")), QStringLiteral("'Dorvo'"));
    EXPECT_EQ(settings.get(kEntry, QStringLiteral("binding")), QStringLiteral("'<Control><Alt>w'"));
    EXPECT_EQ(settings.get(kEntry, QStringLiteral("command")),
              QStringLiteral("'gapplication action app.dorvo.Dorvo hot-key'"));
    // One combination at a time: the entry holds one binding.
    EXPECT_FALSE(request(keys, 49, kControlAlt, 2));
    keys.takePress();
    EXPECT_EQ(presses, 1);

    registration.reset();
    ASSERT_TRUE(waitUntil([&] { return keys.idle(); }));
    EXPECT_EQ(settings.get(kEntry, QStringLiteral("binding")), QStringLiteral("''"));
    EXPECT_TRUE(settings.get(kList, QStringLiteral("custom-keybindings")).contains(GnomeHotKeys::kEntryPath));
    keys.takePress();
    EXPECT_EQ(presses, 1);

    GnomeHotKeys nextRun(true);
    ASSERT_TRUE(waitUntil([&] { return nextRun.checked(); }));
    EXPECT_FALSE(nextRun.needsAgreement());
    auto again = request(nextRun, kW, kControlAlt | 0x0200, 1);
    ASSERT_TRUE(again);
    EXPECT_EQ(settings.get(kEntry, QStringLiteral("binding")), QStringLiteral("'<Control><Alt><Shift>w'"));
    // Written once: the list is not repeated.
    EXPECT_EQ(settings.get(kList, QStringLiteral("custom-keybindings")).count(GnomeHotKeys::kEntryPath), 1);
}

// Elsewhere there is no GNOME shortcut, and a list Dorvo could not write back exactly is left alone.
TEST(GnomeHotKeysTest, OutsideGnomeNothingAndAnUnusualListIsLeftAlone) {
    testing::GnomeSettings settings;
    GnomeHotKeys elsewhere(false);
    EXPECT_FALSE(elsewhere.available());
    EXPECT_EQ(elsewhere.status().whyNot, "The desktop is not GNOME.");
    elsewhere.agree();
    EXPECT_FALSE(request(elsewhere, kW, kControlAlt, 1));

    const QString unusual =
        QStringLiteral("['/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/it\\'s/']");
    ASSERT_TRUE(settings.set(kList, QStringLiteral("custom-keybindings"), unusual));
    const QString stored = settings.get(kList, QStringLiteral("custom-keybindings"));
    GnomeHotKeys keys(true);
    ASSERT_TRUE(keys.available()) << keys.status().whyNot;
    keys.agree();
    EXPECT_FALSE(request(keys, kW, kControlAlt, 1));
    EXPECT_EQ(settings.get(kList, QStringLiteral("custom-keybindings")), stored);
}

// A run killed while its shortcut is set (no destructor runs) leaves the keys in GNOME's settings, where they
// would run a command that reaches no Dorvo; the next run clears them at start and keeps the entry (the user's
// earlier yes). A run that quits right after dropping its shortcut still clears the keys before it ends.
TEST(GnomeHotKeysTest, KeysAKilledRunLeftAreClearedAtTheNextStart) {
    testing::GnomeSettings settings;
    QProcess holder;
    holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    holder.start(DORVO_HOTKEY_HOLDER, {"gnome"});
    ASSERT_TRUE(holder.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return holder.canReadLine(); }, std::chrono::seconds(20)));
    ASSERT_EQ(holder.readLine().trimmed().toStdString(), "registered");
    holder.kill();
    ASSERT_TRUE(holder.waitForFinished());
    EXPECT_EQ(holder.exitStatus(), QProcess::CrashExit);
    ASSERT_EQ(settings.get(kEntry, QStringLiteral("binding")), QStringLiteral("'<Control><Alt>w'"));

    {
        GnomeHotKeys nextRun(true);
        int cleared = 0;
        QObject::connect(&nextRun, &GnomeHotKeys::leftoversCleared, [&cleared] { ++cleared; });
        ASSERT_TRUE(waitUntil([&] { return cleared == 1; }));
        EXPECT_TRUE(nextRun.checked());
        EXPECT_FALSE(nextRun.needsAgreement());
        EXPECT_EQ(settings.get(kEntry, QStringLiteral("binding")), QStringLiteral("''"));
        EXPECT_TRUE(settings.get(kList, QStringLiteral("custom-keybindings")).contains(GnomeHotKeys::kEntryPath));

        auto key = request(nextRun, 49, kControlAlt);
        ASSERT_TRUE(key);
        EXPECT_EQ(settings.get(kEntry, QStringLiteral("binding")), QStringLiteral("'<Control><Alt>space'"));
        key.reset();
    }
    // Left to a gsettings run of its own, which ends after the program.
    EXPECT_TRUE(waitUntil([&] { return settings.get(kEntry, QStringLiteral("binding")) == QStringLiteral("''"); }));
}

// gsettings stopped (SIGSTOP) at every run: the checks at start and the registration wait for it without holding
// the event loop (a timer of the test's own keeps firing meanwhile), and the write left at destruction does not
// wait for it either; each run goes on once continued. A stand-in named gsettings, first on PATH, stops itself
// before it becomes the real one.
TEST(GnomeHotKeysTest, AStoppedGsettingsNeverHoldsTheEventLoop) {
    testing::GnomeSettings settings;
    ASSERT_TRUE(settings.set(kList, QStringLiteral("custom-keybindings"),
                             QStringLiteral("['%1']").arg(GnomeHotKeys::kEntryPath)));
    const QString real = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    ASSERT_FALSE(real.isEmpty());
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString pids = bin.filePath(QStringLiteral("pids"));
    {
        QFile script(bin.filePath(QStringLiteral("gsettings")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(
            QStringLiteral("#!/bin/sh\necho $$ >> '%1'\nkill -STOP $$\nexec '%2' \"$@\"\n").arg(pids, real).toUtf8());
        script.close();
        ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8() + ":" + path);
    auto restorePath = qScopeGuard([&path] { qputenv("PATH", path); });

    // The stand-ins started so far, by pid, and whether each is stopped now.
    auto started = [&pids] {
        QFile file(pids);
        std::vector<pid_t> list;
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : file.readAll().split('\n')) {
                if (!line.trimmed().isEmpty()) {
                    list.push_back(static_cast<pid_t>(line.trimmed().toInt()));
                }
            }
        }
        return list;
    };
    auto stopped = [](pid_t pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) {
            return false;
        }
        QByteArray text = stat.readAll();
        qsizetype end = text.lastIndexOf(')');
        return end > 0 && text.mid(end + 2, 1) == "T";
    };
    int ticks = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start();
    // Lets the `n`th stand-in go once it is stopped and the test's timer has fired 10 times meanwhile.
    auto release = [&](std::size_t n) {
        if (!waitUntil([&] { return started().size() >= n && stopped(started()[n - 1]); })) {
            return false;
        }
        int before = ticks;
        bool turned = waitUntil([&] { return ticks >= before + 10; });
        ::kill(started()[n - 1], SIGCONT);
        return turned;
    };

    std::optional<bool> verdict;
    {
        GnomeHotKeys keys(true);
        // The test's own reads go to the real gsettings.
        restorePath.dismiss();
        qputenv("PATH", path);
        int changes = 0;
        auto observation = keys.observeChanges([&changes] { ++changes; });
        EXPECT_FALSE(keys.checked());
        EXPECT_TRUE(keys.available());
        EXPECT_FALSE(keys.needsAgreement());
        auto key =
            keys.requestHotKey(kW, kControlAlt, 0x444F5256, 1, [&verdict](bool registered) { verdict = registered; });
        ASSERT_TRUE(key);
        // list-keys, the list, the leftover's keys, then the registration's four writes.
        for (std::size_t n = 1; n <= 3; ++n) {
            ASSERT_TRUE(release(n)) << n;
        }
        ASSERT_TRUE(waitUntil([&] { return keys.checked(); }));
        EXPECT_EQ(changes, 1);
        EXPECT_FALSE(keys.needsAgreement());
        for (std::size_t n = 4; n <= 7; ++n) {
            EXPECT_FALSE(verdict.has_value());
            ASSERT_TRUE(release(n)) << n;
        }
        ASSERT_TRUE(waitUntil([&] { return verdict.has_value(); }));
        EXPECT_TRUE(*verdict);
        EXPECT_EQ(settings.get(kEntry, QStringLiteral("binding")), QStringLiteral("'<Control><Alt>w'"));
        // Dropped, then the program quits while gsettings clears the keys: the run under way is handed to one
        // of its own, which the destruction does not wait for.
        key.reset();
        ASSERT_TRUE(waitUntil([&] { return started().size() == 8 && stopped(started()[7]); }));
    }
    ASSERT_TRUE(waitUntil([&] { return started().size() == 9 && stopped(started()[8]); }));
    EXPECT_EQ(settings.get(kEntry, QStringLiteral("binding")), QStringLiteral("'<Control><Alt>w'"));
    ::kill(started()[8], SIGCONT);
    EXPECT_TRUE(waitUntil([&] { return settings.get(kEntry, QStringLiteral("binding")) == QStringLiteral("''"); }));
}

} // namespace
} // namespace dorvo
