// SPDX-License-Identifier: GPL-3.0-or-later
// The hot key on GNOME: a custom shortcut in GNOME's keyboard settings, written through gsettings with GNOME's
// installed schemas (into a keyfile of the test's own instead of dconf: the same keys either way).
#include "platform/linux/wayland/GnomeHotKeys.h"

#include "support/qt/GnomeSettings.h"
#include "support/qt/PrivateBus.h"

#include <QProcess>
#include <gtest/gtest.h>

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
        EXPECT_FALSE(nextRun.needsAgreement());
        ASSERT_TRUE(waitUntil([&] { return cleared == 1; }));
        EXPECT_EQ(settings.get(kEntry, QStringLiteral("binding")), QStringLiteral("''"));
        EXPECT_TRUE(settings.get(kList, QStringLiteral("custom-keybindings")).contains(GnomeHotKeys::kEntryPath));

        auto key = request(nextRun, 49, kControlAlt);
        ASSERT_TRUE(key);
        EXPECT_EQ(settings.get(kEntry, QStringLiteral("binding")), QStringLiteral("'<Control><Alt>space'"));
        key.reset();
    }
    EXPECT_EQ(settings.get(kEntry, QStringLiteral("binding")), QStringLiteral("''"));
}

} // namespace
} // namespace dorvo
