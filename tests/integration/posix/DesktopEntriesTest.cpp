// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/posix/DesktopEntries.h"

#include "platform/linux/posix/CgroupApps.h"
#include "settings/SettingsSafety.h"
#include "support/ScopedEnv.h"
#include "support/SpecialFiles.h"
#include "support/TempHome.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace dorvo {
namespace {

namespace fs = std::filesystem;
using dorvo::testing::ScopedEnv;
using dorvo::testing::writeText;
using namespace std::string_literals;

// Runs one table through parseDesktopEntry and compares field by field. An expected nullopt means
// the text as a whole is refused, as without a Type or a usable Name; a bad Icon costs just that
// field.
TEST(DesktopEntryParser, ReadsTheDesktopEntryGroup) {
    struct Case {
        const char* label;
        std::string text;
        std::string locale;
        std::optional<DesktopEntry> expected;
    };
    // The shared text carries what must not leak into the result: a comment, names for other
    // locales, and an action group with a Name and Exec of its own.
    const std::string firefox = "# comment\n"
                                "[Desktop Entry]\n"
                                "Version=1.0\n"
                                "Type=Application\n"
                                "Name=Firefox\n"
                                "Name[de]=Feuerfuchs\n"
                                "Name[de_CH]=Füürfuchs\n"
                                "Name[sr@latin]=Vatrena lisica\n"
                                "Exec=/usr/lib/firefox/firefox %u\n"
                                "Icon=firefox\n"
                                "StartupWMClass=Firefox-esr\n"
                                "NoDisplay=false\n"
                                "\n"
                                "[Desktop Action new-window]\n"
                                "Name=New Window\n"
                                "Exec=firefox --new-window\n";
    // Fields left out keep DesktopEntry's defaults, which NoDisplay=false has to match. The %u in
    // Exec stays as written, since parsing does not expand field codes.
    const DesktopEntry firefoxEntry{.type = "Application",
                                    .name = "Firefox",
                                    .exec = "/usr/lib/firefox/firefox %u",
                                    .icon = "firefox",
                                    .startupWMClass = "Firefox-esr"};
    auto named = [&](std::string name) {
        DesktopEntry entry = firefoxEntry;
        entry.name = std::move(name);
        return entry;
    };
    const Case cases[] = {
        {"plain", firefox, "", firefoxEntry},
        {"C locale", firefox, "C.UTF-8", firefoxEntry},
        {"language only", firefox, "de_AT.UTF-8", named("Feuerfuchs")},
        {"language and country", firefox, "de_CH.UTF-8", named("Füürfuchs")},
        {"modifier", firefox, "sr_RS.UTF-8@latin", named("Vatrena lisica")},
        {"no match", firefox, "fr_FR.UTF-8", firefoxEntry},
        {"spaces around =, escapes, CRLF, flags",
         "[Desktop Entry]\r\nType = Application\r\nName=A\\sB\\\\C\r\nHidden=true\r\nNoDisplay=1\r\n"
         "X-GNOME-Autostart-enabled=false\r\n",
         "",
         DesktopEntry{
             .type = "Application", .name = "A B\\C", .hidden = true, .noDisplay = true, .autostartEnabled = false}},
        {"first key wins, later groups ignored",
         "[Desktop Entry]\nType=Application\nName=One\nName=Two\n[Other]\nIcon=x\n[Desktop Entry]\nIcon=y\n", "",
         DesktopEntry{.type = "Application", .name = "One"}},
        {"keys before the group do not count", "Name=Before\n[Desktop Entry]\nType=Link\nName=Inside\n", "",
         DesktopEntry{.type = "Link", .name = "Inside"}},
        {"no group", "Type=Application\nName=Nothing\n", "", std::nullopt},
        {"group only in another name", "[Desktop Entry Extra]\nType=Application\nName=X\n", "", std::nullopt},
        {"no Name", "[Desktop Entry]\nType=Application\nExec=x\n", "", std::nullopt},
        {"no Type", "[Desktop Entry]\nName=X\n", "", std::nullopt},
        {"empty", "", "", std::nullopt},
        {"bad UTF-8 name counts as missing", "[Desktop Entry]\nType=Application\nName=\xff\xfe\n", "", std::nullopt},
        {"overlong UTF-8", "[Desktop Entry]\nType=Application\nName=\xc0\xaf\n", "", std::nullopt},
        {"NUL in a value", "[Desktop Entry]\nType=Application\nName=Good\nIcon=a\0b\n"s, "",
         DesktopEntry{.type = "Application", .name = "Good"}},
        {"bad localised name falls back", "[Desktop Entry]\nType=Application\nName=Good\nName[de]=\xed\xa0\x80\n", "de",
         DesktopEntry{.type = "Application", .name = "Good"}},
        {"invalid key names skipped", "[Desktop Entry]\nType=Application\nName=Good\nIc on=x\nIcon[de=y\n", "",
         DesktopEntry{.type = "Application", .name = "Good"}},
    };
    for (const Case& c : cases) {
        auto entry = parseDesktopEntry(c.text, c.locale);
        // Fatal, because the lines below read c.expected as soon as entry holds a value.
        ASSERT_EQ(entry.has_value(), c.expected.has_value()) << c.label;
        if (!entry) {
            continue;
        }
        EXPECT_EQ(entry->type, c.expected->type) << c.label;
        EXPECT_EQ(entry->name, c.expected->name) << c.label;
        EXPECT_EQ(entry->exec, c.expected->exec) << c.label;
        EXPECT_EQ(entry->icon, c.expected->icon) << c.label;
        EXPECT_EQ(entry->startupWMClass, c.expected->startupWMClass) << c.label;
        EXPECT_EQ(entry->hidden, c.expected->hidden) << c.label;
        EXPECT_EQ(entry->noDisplay, c.expected->noDisplay) << c.label;
        EXPECT_EQ(entry->autostartEnabled, c.expected->autostartEnabled) << c.label;
    }
}

TEST(DesktopEntryParser, SurvivesHostileInput) {
    std::string huge = "[Desktop Entry]\nType=Application\nName=" + std::string(4 * 1024 * 1024, 'x') + "\n";
    auto entry = parseDesktopEntry(huge);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name.size(), 4u * 1024 * 1024);

    std::string noNewline(1 << 20, '[');
    EXPECT_FALSE(parseDesktopEntry(noNewline));
    std::string binary;
    for (int i = 0; i < 256 * 64; ++i) {
        // 131 is odd, so every 256 steps yield each byte value once, line breaks and = included;
        // 64 such runs make 16,384 bytes.
        binary += static_cast<char>((i * 131) & 0xFF);
    }
    EXPECT_FALSE(parseDesktopEntry("[Desktop Entry]\n" + binary));
    // The s suffix keeps the bytes from the first NUL on; without it the parser would get an empty
    // string.
    EXPECT_FALSE(parseDesktopEntry("\0\0\0[Desktop Entry]\n"s));
    // The value is a lone backslash at the end of the line, an escape with nothing after it; the
    // entry is still accepted.
    EXPECT_TRUE(parseDesktopEntry("[Desktop Entry]\nType=Application\nName=\\\n"));
}

TEST(DesktopEntryParser, ExecBasename) {
    // Quotes keep a path with spaces together, so the quoted /opt/My App/bin/my app gives my app.
    // A leading env and its NAME=value words are skipped: GDK_BACKEND and LANG fall away and code
    // is left. env with no command after it gives an empty name.
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/lib/firefox/firefox %u", "firefox"},
        {"gimp-2.10 %U", "gimp-2.10"},
        {"\"/opt/My App/bin/my app\" --flag", "my app"},
        {"\"/opt/q\\\"uote/run\"", "run"},
        {"env GDK_BACKEND=x11 LANG=C /usr/bin/code --new-window", "code"},
        {"  \t  spaced", "spaced"},
        {"env", ""},
        {"", ""},
    };
    for (const auto& [exec, expected] : cases) {
        EXPECT_EQ(execBasename(exec), expected) << exec;
    }
}

TEST(DesktopEntryIdentifier, EveryIdentifierPassesTheEngineCheck) {
    // A dotted name of accepted characters loses just its .desktop ending. The others get the
    // prefix desktop. and dashes for what is not accepted: some_app becomes some-app, the two
    // bytes of é make one dash, two invalid bytes make two. A dot that would leave a part empty
    // turns into a dash too, as in a..b to a.-b. The long row is cut to 255 characters, 8 for the
    // prefix and 247 of the 300.
    const std::pair<std::string, std::string> cases[] = {
        {"org.mozilla.firefox.desktop", "org.mozilla.firefox"},
        {"org.gnome.Nautilus", "org.gnome.Nautilus"},
        {"firefox.desktop", "desktop.firefox"},
        {"firefox-esr.desktop", "desktop.firefox-esr"},
        {"kde-org.kde.konsole.desktop", "kde-org.kde.konsole"},
        {"com.github.some_app.desktop", "desktop.com.github.some-app"},
        {"my app+1.desktop", "desktop.my-app-1"},
        {"café.desktop", "desktop.caf-"},
        {"\xff\xfe.desktop", "desktop.--"},
        {"a..b.desktop", "desktop.a.-b"},
        {".hidden.desktop", "desktop.-hidden"},
        {"trailing..desktop", "desktop.trailing-"},
        {".desktop", "desktop.-desktop"},
        {"", "desktop.-"},
        {std::string(300, 'a') + ".b", std::string("desktop.") + std::string(247, 'a')},
    };
    for (const auto& [id, expected] : cases) {
        std::string appId = appIdentifierForDesktopId(id);
        if (!expected.empty()) {
            EXPECT_EQ(appId, expected) << id;
        }
        EXPECT_TRUE(SettingsSafety::bundleID(appId)) << id << " -> " << appId;
    }
    // Whatever the bytes, the result passes.
    for (int seed = 0; seed < 2000; ++seed) {
        std::string id;
        // Lengths run from 0 to 39 bytes. The bytes follow from seed and i alone, so the seed
        // printed on failure is enough to build the same id again; the sums stay below 20 million,
        // well within int.
        for (int i = 0; i < seed % 40; ++i) {
            id += static_cast<char>((seed * 7919 + i * 104729) % 256);
        }
        EXPECT_TRUE(SettingsSafety::bundleID(appIdentifierForDesktopId(id))) << seed;
    }
}

TEST(DesktopEntryFolders, FollowTheXdgVariables) {
    {
        ScopedEnv home("HOME", "/home/u");
        // nullptr stands for a variable that is not set, which gives the XDG defaults:
        // .local/share below HOME first, then the two system folders.
        ScopedEnv dataHome("XDG_DATA_HOME", nullptr);
        ScopedEnv dataDirs("XDG_DATA_DIRS", nullptr);
        EXPECT_EQ(xdgApplicationFolders(),
                  (std::vector<fs::path>{"/home/u/.local/share/applications", "/usr/local/share/applications",
                                         "/usr/share/applications"}));
    }
    {
        ScopedEnv home("HOME", "/home/u");
        // Relative paths do not count, so this one falls back to the default below HOME. In the
        // list that follows, the relative part and the empty one between the two colons are
        // dropped, and /opt/b/ works with its trailing slash.
        ScopedEnv dataHome("XDG_DATA_HOME", "relative/data");
        ScopedEnv dataDirs("XDG_DATA_DIRS", "/opt/a:relative::/opt/b/");
        EXPECT_EQ(xdgApplicationFolders(), (std::vector<fs::path>{"/home/u/.local/share/applications",
                                                                  "/opt/a/applications", "/opt/b/applications"}));
    }
}

// Only regular files are read as entries: a FIFO named like one (never written to) must not hold the listing up.
TEST(DesktopEntryFolders, AFifoNamedLikeAnEntryIsSkippedWithoutWaiting) {
    testing::TempDir temp;
    const fs::path folder = temp.path() / "applications";
    // A regular entry beside the FIFO shows that the listing goes on past it and does not give up.
    writeText(folder / "editor.desktop", "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor\n");
    ASSERT_TRUE(testing::makeFifo(folder / "fifo.desktop"));
    std::vector<InstalledApp> apps;
    EXPECT_TRUE(
        testing::finishesWithoutWaitingOn(folder / "fifo.desktop", [&] { apps = installedApplications({folder}); }));
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0].name, "Editor");
    // The reader of a single file is checked by itself, as it can be called with a path that no
    // listing has filtered.
    EXPECT_TRUE(testing::finishesWithoutWaitingOn(
        folder / "fifo.desktop", [&] { EXPECT_EQ(readDesktopEntry(folder / "fifo.desktop"), std::nullopt); }));
}

TEST(DesktopEntryFolders, EarlierFolderWinsAndSubfoldersMakeIds) {
    testing::TempDir temp;
    const fs::path home = temp.path() / "home";
    const fs::path system = temp.path() / "system";
    auto entry = [](const std::string& name, const std::string& extra = "") {
        return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + name + "\n" + extra;
    };
    writeText(home / "applications/editor.desktop", entry("Home Editor"));
    writeText(system / "applications/editor.desktop", entry("System Editor"));
    // Hidden=true in the earlier folder also covers the same id in later ones, so neither Gone nor
    // System Gone is listed.
    writeText(home / "applications/gone.desktop", entry("Gone", "Hidden=true\n"));
    writeText(system / "applications/gone.desktop", entry("System Gone"));
    // The subfolder becomes part of the id, kde/konsole.desktop to kde-konsole.desktop. NoDisplay,
    // unlike Hidden, keeps the app in the list and just sets its flag.
    writeText(system / "applications/kde/konsole.desktop", entry("Konsole", "NoDisplay=true\n"));
    writeText(system / "applications/org.example.Viewer.desktop", entry("Viewer", "Icon=viewer\n"));
    // This file and the next two must be left out: a Link is no application, the second has no
    // entry group, and the third lacks the .desktop ending though its text is a good entry.
    writeText(system / "applications/link.desktop", "[Desktop Entry]\nType=Link\nName=Web\nURL=https://x\n");
    writeText(system / "applications/broken.desktop", "not an entry");
    writeText(system / "applications/readme.txt", entry("Not an entry file"));

    ScopedEnv dataHome("XDG_DATA_HOME", home.c_str());
    // The second folder is never created; a folder that does not exist is passed over without an
    // error.
    ScopedEnv dataDirs("XDG_DATA_DIRS", (system.string() + ":" + (temp.path() / "missing").string()).c_str());
    auto apps = installedApplications(xdgApplicationFolders());

    std::vector<std::string> ids;
    for (const auto& app : apps) {
        // Id, name and identifier go into one string, so a single comparison checks all three
        // along with the order and number of apps.
        ids.push_back(app.desktopId + "=" + app.name + "=" + app.appId);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"editor.desktop=Home Editor=desktop.editor",
                                             "kde-konsole.desktop=Konsole=desktop.kde-konsole",
                                             "org.example.Viewer.desktop=Viewer=org.example.Viewer"}));
    EXPECT_EQ(apps[0].path, home / "applications/editor.desktop");
    EXPECT_TRUE(apps[1].noDisplay);
    EXPECT_EQ(apps[2].icon, "viewer");
    EXPECT_EQ(apps[2].exec, "Viewer");

    EXPECT_EQ(desktopIdUnder(system / "applications", system / "applications/kde/konsole.desktop"),
              "kde-konsole.desktop");
    // A file outside the folder has no id there, even with the right ending.
    EXPECT_EQ(desktopIdUnder(system / "applications", home / "applications/editor.desktop"), std::nullopt);
    EXPECT_EQ(desktopIdUnder(system / "applications", system / "applications/readme.txt"), std::nullopt);
}

TEST(CgroupApps, FindsTheDesktopIdOfAnAppUnit) {
    // A scope's name is app, an optional launcher, the id and a last part that is cut off:
    // app-gnome-org.gnome.Terminal-4321.scope gives org.gnome.Terminal. That is why
    // app-onlyone.scope, with a single part, is refused. A service can do without the last part or
    // carry @autostart. Dashes separate the parts, so one inside an id is written \x2d, as in
    // firefox\x2desr.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-org.gnome.Terminal-4321.scope\n",
         "org.gnome.Terminal"},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-org.kde.dolphin-3f0c1a.scope\n",
         "org.kde.dolphin"},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-firefox\\x2desr-2222.scope\n",
         "firefox-esr"},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-flatpak-org.mozilla.firefox-77.scope\n",
         "org.mozilla.firefox"},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
         "app-gnome\\x2dkeyring\\x2dpkcs11@autostart.service\n",
         "gnome-keyring-pkcs11"},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-org.gnome.Evolution\\x2dalarm\\x2dnotify@"
         "autostart.service\n",
         "org.gnome.Evolution-alarm-notify"},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-org.gnome.Foo.service\n",
         "org.gnome.Foo"},
        {"0::/app.slice/app-gnome-foo-1.scope/sub-group\n", "foo"},
        // cgroup v1 with systemd's own hierarchy, and a hybrid system where the unified line wins.
        {"12:memory:/user.slice\n1:name=systemd:/user.slice/app.slice/app-xterm-99.scope\n", "xterm"},
        {"1:name=systemd:/app.slice/app-v1-1.scope\n0::/app.slice/app-v2-2.scope\n", "v2"},
        // Not apps.
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-org.gnome.Terminal.slice/"
         "vte-spawn-1a2b.scope\n",
         std::nullopt},
        {"0::/user.slice/user-1000.slice/session-2.scope\n", std::nullopt},
        {"0::/system.slice/cron.service\n", std::nullopt},
        {"0::/app.slice\n", std::nullopt},
        {"0::/app.slice/app-.scope\n", std::nullopt},
        {"0::/app.slice/app-onlyone.scope\n", std::nullopt},
        {"0::/app.slice/app-gnome--12.scope\n", std::nullopt},
        {"0::/app.slice/app-@autostart.service\n", std::nullopt},
        {"0::/app.slice/app-evil\\x2fpath-1.scope\n", std::nullopt},
        {"0::/app.slice/app-nul\\x00x-1.scope\n", std::nullopt},
        {"0::/app.slice/app-trunc\\x2-1.scope\n", "trunc\\x2"},
        {"", std::nullopt},
        {"garbage without colons", std::nullopt},
        {std::string(100000, ':'), std::nullopt},
    };
    // An escape that decodes to a slash or a NUL byte rules the id out, while the incomplete \x2
    // is kept as plain text. A unit inside an app's slice does not count, but a group below an
    // app's scope does.
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(desktopIdFromCgroup(text), expected) << text;
    }
}

TEST(CgroupApps, ScansAProcessTable) {
    testing::TempDir proc;
    // Written with 300 first; the result must list process 20 before 300.
    writeText(proc.path() / "300/cgroup", "0::/app.slice/app-gnome-org.example.Later-300.scope\n");
    writeText(proc.path() / "20/cgroup", "0::/app.slice/app-gnome-org.example.Early-20.scope\n");
    writeText(proc.path() / "21/cgroup", "0::/system.slice/cron.service\n");
    // Its text names an app, but self is not a process number, so it must not add a third result.
    writeText(proc.path() / "self/cgroup", "0::/app.slice/app-gnome-org.example.Self-1.scope\n");
    fs::create_directories(proc.path() / "22"); // a process that exited while the table was read
    auto apps = scanCgroupApps(proc.path());
    ASSERT_EQ(apps.size(), 2u);
    EXPECT_EQ(apps[0].pid, 20);
    EXPECT_EQ(apps[0].desktopId, "org.example.Early");
    EXPECT_EQ(apps[1].pid, 300);
    EXPECT_EQ(desktopIdOfProcess(proc.path(), 300), "org.example.Later");
    // A process folder without a cgroup file gives no id and no error, since a process can exit
    // between listing and reading.
    EXPECT_EQ(desktopIdOfProcess(proc.path(), 22), std::nullopt);
    // The real table reads without trouble.
    EXPECT_NO_THROW(scanCgroupApps("/proc"));
}

} // namespace
} // namespace dorvo
