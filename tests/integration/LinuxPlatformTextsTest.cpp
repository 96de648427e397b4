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

} // namespace
} // namespace dorvo
