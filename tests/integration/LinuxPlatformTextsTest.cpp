// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/LinuxPlatformTexts.h"

#include "platform/linux/dbus/DBusNames.h"
#include "platform/linux/wayland/KWinFakeInput.h"
#include "platform/linux/wayland/WlrVirtualPointer.h"
#include "support/MacWords.h"
#include "support/ScopedEnv.h"
#include "support/TempHome.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

namespace dorvo {
namespace {

using dorvo::testing::kMacWords;
using dorvo::testing::kProtocolNames;

// Every sentence of the table a user may read (the paths and URLs the program opens are not shown).
std::vector<std::string> shownTexts(const PlatformTexts& t) {
    std::vector<std::string> all = {t.assertionFailed,
                                    t.assertionPending,
                                    t.permissionName,
                                    t.permissionMissingButton,
                                    t.permissionNotNeeded,
                                    t.permissionRequiredStatus,
                                    t.lowPowerToggle,
                                    t.lowPowerStatus,
                                    t.sleepHoldsName,
                                    t.loginNeedsNewerSystem,
                                    t.loginNeedsNewerSystemManual,
                                    t.loginAwaitingApproval,
                                    t.loginManualSteps,
                                    t.loginTipText,
                                    t.startupSuggestionText,
                                    t.startupSuggestionInstallNote,
                                    t.permissionText,
                                    t.permissionNote,
                                    t.permissionButton,
                                    t.permissionGrantedText,
                                    t.permissionGrantedNote,
                                    t.permissionGrantedButton,
                                    t.pointerUnavailableLine,
                                    t.pointerUnavailableStatus,
                                    t.pointerUnavailableText,
                                    t.shortcutUnavailable,
                                    t.shortcutAgreementText,
                                    t.shortcutAgreementButton,
                                    t.giveWayNote,
                                    t.frontmostUnavailable,
                                    t.chatGPTRuleAdded,
                                    t.chatGPTMissing};
    for (const auto& [stored, name] : t.shortcutNames) {
        all.push_back(name);
    }
    return all;
}

void expectNoneOf(const std::vector<std::string>& texts, const std::vector<std::string>& words, const char* kind) {
    int found = 0;
    for (const std::string& text : texts) {
        for (const std::string& word : words) {
            if (text.find(word) != std::string::npos) {
                ++found;
                ADD_FAILURE() << '"' << text << "\" names " << kind << " \"" << word << '"';
            }
        }
    }
    EXPECT_EQ(found, 0);
}

std::string collapsedSpaces(const std::string& text) {
    return std::regex_replace(text, std::regex("\\s+"), " ");
}

std::filesystem::path sourceDir() {
    const char* dir = std::getenv("DORVO_SOURCE_DIR");
    EXPECT_NE(dir, nullptr) << "DORVO_SOURCE_DIR is not set";
    return dir == nullptr ? std::filesystem::path() : std::filesystem::path(dir);
}

// The macOS table's words are what the simulated platform speaks: the list above finds them there, so it
// would find them in the Linux table too.
TEST(LinuxPlatformTextsTest, TheMacWordsListFindsTheMacTable) {
    for (const std::string& word : {std::string("Accessibility"), std::string("Low Power Mode"),
                                    std::string("assertion"), std::string("System Settings")}) {
        bool named = false;
        for (const std::string& text : shownTexts(PlatformTexts::macOS())) {
            named = named || text.find(word) != std::string::npos;
        }
        EXPECT_TRUE(named) << word;
    }
}

// On X11 and on every Wayland session's mechanism (and with none at all), no sentence names a macOS place or a
// protocol: the permission goes by what the user meets (XTEST, remote control, KWin's fake input, ...).
TEST(LinuxPlatformTextsTest, NameLinuxPlacesAndNoProtocols) {
    dorvo::testing::ScopedEnv home("HOME", "/home/ana");
    const PlatformTexts x11 = linuxPlatformTexts("/home/ana/.config/autostart");
    SCOPED_TRACE("X11");
    expectNoneOf(shownTexts(x11), kMacWords, "a macOS place");
    expectNoneOf(shownTexts(x11), kProtocolNames, "a protocol");
    EXPECT_EQ(x11.permissionName, "XTEST");
    EXPECT_EQ(x11.lowPowerToggle, "Pause while the power-saver profile is on");
    EXPECT_EQ(x11.lowPowerStatus, "The power-saver profile is on.");
    EXPECT_EQ(x11.sleepHoldsName, "Active sleep inhibitors");
    // A display without XTEST is no reason to leave Wayland, where Dorvo nudges too.
    EXPECT_EQ(x11.permissionText.find("Log in to an X11 session"), std::string::npos) << x11.permissionText;
    EXPECT_EQ(x11.permissionText.find("can't be nudged"), std::string::npos) << x11.permissionText;
    EXPECT_NE(x11.loginManualSteps.find("~/.config/autostart"), std::string::npos);
    EXPECT_EQ(x11.legacyPreferencesPath, "/home/ana/.config/autostart");
    EXPECT_EQ(displayPath("/home/anakin/x"), "/home/anakin/x"); // a longer name is not the home folder

    struct Case {
        const char* mechanism;
        const char* permission;
    };
    const Case cases[] = {
        {dbus::portal::kRemoteDesktopInterface, "remote control"},
        {dbus::mutter::kRemoteDesktopService, "GNOME's remote desktop"},
        {KWinFakeInput::kMechanism, "KWin's fake input"},
        {WlrVirtualPointer::kMechanism, "the virtual pointer"},
        {"", "pointer control"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mechanism);
        for (bool available : {true, false}) {
            PlatformTexts t = x11;
            const MechanismStatus pointer =
                available ? MechanismStatus::availableThrough(c.mechanism)
                          : MechanismStatus::unavailable(c.mechanism, "The desktop holds the pointer back.");
            useWaylandPointerTexts(t, pointer.mechanism, pointer.available, pointer.whyNot);
            useWaylandSessionTexts(t, available, pointer, MechanismStatus::availableThrough("ext_idle_notifier_v1"),
                                   MechanismStatus::availableThrough("zwlr_foreign_toplevel_manager_v1"));
            expectNoneOf(shownTexts(t), kMacWords, "a macOS place");
            expectNoneOf(shownTexts(t), kProtocolNames, "a protocol");
            EXPECT_EQ(t.permissionName, c.permission);
        }
    }
}

// The portal's consent is told in one sentence, the same in the prompt, the README, the manual page and the
// AppStream metadata; the manual page and the metadata speak of Wayland as well as X11.
TEST(LinuxPlatformTextsTest, ThePortalsConsentReadsTheSameEverywhere) {
    PlatformTexts t = linuxPlatformTexts("/tmp/autostart");
    useWaylandPointerTexts(t, dbus::portal::kRemoteDesktopInterface, true, "");
    const std::string sentence(kPortalConsentSentence);
    EXPECT_NE(t.permissionNote.find(sentence), std::string::npos) << t.permissionNote;
    EXPECT_EQ(t.permissionGrantedText.find("until Dorvo stops nudging"), std::string::npos);

    const std::filesystem::path source = sourceDir();
    ASSERT_FALSE(source.empty());
    for (const char* file : {"README.md", "packaging/dorvo.1", "packaging/app.dorvo.Dorvo.metainfo.xml"}) {
        SCOPED_TRACE(file);
        const std::string text = dorvo::testing::readText(source / file);
        ASSERT_FALSE(text.empty());
        const std::string words = collapsedSpaces(text);
        EXPECT_NE(words.find(sentence), std::string::npos);
        // No other wording of the dialog's question.
        EXPECT_EQ(words.find("asks once per session"), std::string::npos);
    }
    const std::string manual = dorvo::testing::readText(source / "packaging/dorvo.1");
    EXPECT_EQ(manual.find("psn_"), std::string::npos);
    EXPECT_EQ(collapsedSpaces(manual).find("needs an X11 session"), std::string::npos);
    EXPECT_NE(manual.find("WAYLAND_DISPLAY"), std::string::npos);
    const std::string metadata =
        collapsedSpaces(dorvo::testing::readText(source / "packaging/app.dorvo.Dorvo.metainfo.xml"));
    const std::string release = metadata.substr(metadata.find("<releases>"));
    EXPECT_NE(release.find("XTEST"), std::string::npos) << release;
    EXPECT_NE(release.find("Wayland"), std::string::npos) << release;
}

// The first-launch suggestion says where the login item would start Dorvo from: his package, a build folder
// (which a rebuild or a clean-up takes away), or wherever else he runs from.
TEST(LinuxPlatformTextsTest, TheStartupNoteSaysWhereDorvoRunsFrom) {
    dorvo::testing::TempDir folder;
    dorvo::testing::ScopedEnv home("HOME", folder.path().c_str());
    const std::filesystem::path build = folder.path() / "src/dorvo/build/release";
    dorvo::testing::writeText(build / "CMakeCache.txt", "CMAKE_PROJECT_NAME:STATIC=Dorvo\n");
    dorvo::testing::writeText(build / "src/app/dorvo", "");
    const std::filesystem::path entry = folder.path() / ".config/autostart/app.dorvo.Dorvo.desktop";

    struct Case {
        std::filesystem::path program;
        std::vector<std::string> says;
        std::vector<std::string> never;
    };
    const Case cases[] = {
        {"/usr/bin/dorvo",
         {"runs from its package (/usr/bin/dorvo)", "~/.config/autostart/app.dorvo.Dorvo.desktop"},
         {"build folder", "install", "Install"}},
        {build / "src/app/dorvo",
         {"runs from a build folder (~/src/dorvo/build/release)", "Install Dorvo from its package"},
         {"runs from its package"}},
        {"/opt/dorvo/bin/dorvo", {"runs from /opt/dorvo/bin/dorvo"}, {"build folder", "package"}},
        {"", {"~/.config/autostart/app.dorvo.Dorvo.desktop starts Dorvo"}, {"build folder", "package"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program.string());
        const std::string note = startupInstallNote(entry, c.program);
        for (const std::string& part : c.says) {
            EXPECT_NE(note.find(part), std::string::npos) << note;
        }
        for (const std::string& part : c.never) {
            EXPECT_EQ(note.find(part), std::string::npos) << note;
        }
    }
}

// The permission text promises a read-back of every move only where one runs: always on a counter that counts
// through other apps' inhibitors, while it reports on one that falls silent under them, never without a counter
// (where no nudge is made at all, as the user's input cannot be seen).
TEST(LinuxPlatformTextsTest, ThePermissionTextPromisesOnlyTheCheckThatRuns) {
    struct Case {
        WaylandMoveCheck check;
        bool readBack;
        bool onlyWhileReported;
    };
    for (const Case& c :
         {Case{WaylandMoveCheck::Counter, true, false}, Case{WaylandMoveCheck::CounterUnlessInhibited, true, true},
          Case{WaylandMoveCheck::None, false, false}}) {
        SCOPED_TRACE(static_cast<int>(c.check));
        PlatformTexts texts = linuxPlatformTexts("/home/ana/.config/autostart");
        useWaylandPointerTexts(texts, "zwlr_virtual_pointer_manager_v1", true, "", c.check);
        const std::string& text = texts.permissionText;
        // The mechanism by its plain name; the protocol's name stays in the debug log.
        EXPECT_NE(text.find(plainMechanismName("zwlr_virtual_pointer_manager_v1")), std::string::npos) << text;
        EXPECT_EQ(text.find("zwlr_virtual_pointer_manager_v1"), std::string::npos) << text;
        EXPECT_EQ(text.find("reads the desktop's idle time back after every move") != std::string::npos, c.readBack)
            << text;
        EXPECT_EQ(text.find("while the desktop reports it") != std::string::npos, c.onlyWhileReported) << text;
        EXPECT_EQ(text.find("he does not nudge here") != std::string::npos, !c.readBack) << text;
    }
}

} // namespace
} // namespace dorvo
