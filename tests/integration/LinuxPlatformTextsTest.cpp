#include "platform/linux/LinuxPlatformTexts.h"

#include "support/ScopedEnv.h"

#include <gtest/gtest.h>
#include <string>

namespace dorvo {
namespace {

TEST(LinuxPlatformTextsTest, NameLinuxPlacesNotMacOnes) {
    dorvo::testing::ScopedEnv home("HOME", "/home/ana");
    PlatformTexts texts = linuxPlatformTexts("/home/ana/.config/autostart");
    const std::string all[] = {texts.assertionFailed,
                               texts.loginNeedsNewerSystem,
                               texts.loginNeedsNewerSystemManual,
                               texts.loginAwaitingApproval,
                               texts.loginManualSteps,
                               texts.legacyPreferencesPath,
                               texts.startupSuggestionText,
                               texts.startupSuggestionInstallNote,
                               texts.permissionText,
                               texts.permissionNote,
                               texts.permissionButton,
                               texts.permissionGrantedText,
                               texts.permissionGrantedNote,
                               texts.permissionGrantedButton,
                               texts.accessibilitySettingsURL,
                               texts.applicationsFolder,
                               texts.chatGPTAppPath,
                               texts.chatGPTRuleAdded};
    for (const std::string& text : all) {
        for (const char* mac : {"macOS", "System Settings", "System Preferences", ".app", "Mac ", "/Applications",
                                "x-apple", "Login Items", "Users & Groups"}) {
            EXPECT_EQ(text.find(mac), std::string::npos) << '"' << text << "\" names " << mac;
        }
    }
    EXPECT_NE(texts.loginManualSteps.find("~/.config/autostart"), std::string::npos);
    EXPECT_EQ(texts.legacyPreferencesPath, "/home/ana/.config/autostart");
    EXPECT_EQ(displayPath("/home/anakin/x"), "/home/anakin/x"); // a longer name is not the home folder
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
        EXPECT_NE(text.find("zwlr_virtual_pointer_manager_v1"), std::string::npos) << text;
        EXPECT_EQ(text.find("reads the desktop's idle time back after every move") != std::string::npos, c.readBack)
            << text;
        EXPECT_EQ(text.find("while the desktop reports it") != std::string::npos, c.onlyWhileReported) << text;
        EXPECT_EQ(text.find("he does not nudge here") != std::string::npos, !c.readBack) << text;
    }
}

} // namespace
} // namespace dorvo
