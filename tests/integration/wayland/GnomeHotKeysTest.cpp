// The hot key on GNOME: a custom shortcut in GNOME's keyboard settings, written through gsettings with GNOME's
// installed schemas (into a keyfile of the test's own instead of dconf: the same keys either way).
#include "platform/linux/wayland/GnomeHotKeys.h"

#include "support/qt/GnomeSettings.h"

#include <gtest/gtest.h>

namespace dorvo {
namespace {

const QString kList = QString::fromLatin1(GnomeHotKeys::kListSchema);
const QString kEntry = QString::fromLatin1(GnomeHotKeys::kEntrySchema) + ":" + GnomeHotKeys::kEntryPath;
constexpr std::uint32_t kW = 13;
constexpr std::uint32_t kControlAlt = 0x1800;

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
    EXPECT_FALSE(keys.registerHotKey(kW, kControlAlt, 0x444F5256, 1));
    EXPECT_EQ(settings.get(kList, QStringLiteral("custom-keybindings")), own);

    keys.agree();
    int presses = 0;
    auto handler = keys.installHandler([&presses] { ++presses; });
    auto registration = keys.registerHotKey(kW, kControlAlt, 0x444F5256, 1);
    ASSERT_TRUE(registration);
    EXPECT_EQ(settings.get(kList, QStringLiteral("custom-keybindings")),
              QStringLiteral("['/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/', "
                             "'/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/dorvo/']"));
    EXPECT_EQ(settings.get(kEntry, QStringLiteral("name")), QStringLiteral("'Dorvo'"));
    EXPECT_EQ(settings.get(kEntry, QStringLiteral("binding")), QStringLiteral("'<Control><Alt>w'"));
    EXPECT_EQ(settings.get(kEntry, QStringLiteral("command")),
              QStringLiteral("'gapplication action app.dorvo.Dorvo hot-key'"));
    // One combination at a time: the entry holds one binding.
    EXPECT_FALSE(keys.registerHotKey(49, kControlAlt, 0x444F5256, 2));
    keys.takePress();
    EXPECT_EQ(presses, 1);

    registration.reset();
    EXPECT_EQ(settings.get(kEntry, QStringLiteral("binding")), QStringLiteral("''"));
    EXPECT_TRUE(settings.get(kList, QStringLiteral("custom-keybindings")).contains(GnomeHotKeys::kEntryPath));
    keys.takePress();
    EXPECT_EQ(presses, 1);

    GnomeHotKeys nextRun(true);
    EXPECT_FALSE(nextRun.needsAgreement());
    auto again = nextRun.registerHotKey(kW, kControlAlt | 0x0200, 0x444F5256, 1);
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
    EXPECT_FALSE(elsewhere.registerHotKey(kW, kControlAlt, 0x444F5256, 1));

    const QString unusual =
        QStringLiteral("['/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/it\\'s/']");
    ASSERT_TRUE(settings.set(kList, QStringLiteral("custom-keybindings"), unusual));
    const QString stored = settings.get(kList, QStringLiteral("custom-keybindings"));
    GnomeHotKeys keys(true);
    ASSERT_TRUE(keys.available()) << keys.status().whyNot;
    keys.agree();
    EXPECT_FALSE(keys.registerHotKey(kW, kControlAlt, 0x444F5256, 1));
    EXPECT_EQ(settings.get(kList, QStringLiteral("custom-keybindings")), stored);
}

} // namespace
} // namespace dorvo
