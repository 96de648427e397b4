// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/posix/IconThemeFiles.h"

#include "support/SpecialFiles.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

// Icons named by theme are found as files by name alone: the theme and what it inherits first, the size that fits
// best, only regular files, and never a path outside the icon folders.
namespace dorvo {
namespace {

namespace fs = std::filesystem;
using dorvo::testing::writeText;

class IconThemeFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A user's theme "Cute" over the system's "Base", over hicolor (no index of its own here: found by its
        // folders' names).
        writeText(user() / "Cute" / "index.theme", "[Icon Theme]\nName=Cute\nInherits=Base\nDirectories=16x16/apps\n\n"
                                                   "[16x16/apps]\nSize=16\nType=Fixed\n");
        writeText(system() / "Base" / "index.theme",
                  "[Icon Theme]\nName=Base\nDirectories=48x48/apps,scalable/apps,32x32@2/apps\n\n"
                  "[48x48/apps]\nSize=48\nType=Fixed\n\n[scalable/apps]\nSize=64\nMinSize=8\nMaxSize=256\n"
                  "Type=Scalable\n\n[32x32@2/apps]\nSize=32\nScale=2\nType=Fixed\n");
        writeText(user() / "Cute" / "16x16" / "apps" / "editor.png", "png");
        writeText(system() / "Base" / "48x48" / "apps" / "editor.png", "png");
        writeText(system() / "Base" / "48x48" / "apps" / "mail.png", "png");
        writeText(system() / "Base" / "scalable" / "apps" / "mail.svg", "svg");
        writeText(system() / "Base" / "32x32@2" / "apps" / "scaled.png", "png");
        writeText(user() / "hicolor" / "24x24" / "apps" / "game.png", "png");
        writeText(pixmaps() / "old.xpm", "xpm");
        writeText(temp.path() / "secret.png", "outside");
    }
    fs::path user() const { return temp.path() / "home-icons"; }
    fs::path system() const { return temp.path() / "share-icons"; }
    fs::path pixmaps() const { return temp.path() / "pixmaps"; }
    IconThemeFiles lookup() const { return IconThemeFiles({user(), system()}, {pixmaps()}); }

    testing::TempDir temp;
};

TEST_F(IconThemeFilesTest, FindsTheBestFileByNameOnly) {
    struct Case {
        const char* name;
        int size;
        std::optional<fs::path> expected;
    };
    const Case cases[] = {
        {"editor", 16, user() / "Cute" / "16x16" / "apps" / "editor.png"},
        // The theme itself answers first, even with a worse size, before what it inherits.
        {"editor", 48, user() / "Cute" / "16x16" / "apps" / "editor.png"},
        {"mail", 48, system() / "Base" / "48x48" / "apps" / "mail.png"},
        {"mail", 128, system() / "Base" / "scalable" / "apps" / "mail.svg"},
        {"mail.png", 48, system() / "Base" / "48x48" / "apps" / "mail.png"},
        {"game", 24, user() / "hicolor" / "24x24" / "apps" / "game.png"},
        {"old", 24, pixmaps() / "old.xpm"},
        {"scaled", 32, std::nullopt}, // only in a folder for doubled pixels
        {"missing", 24, std::nullopt},
        {"../../secret", 24, std::nullopt},
        {"apps/editor", 16, std::nullopt},
        {"..", 24, std::nullopt},
        {"", 24, std::nullopt},
    };
    auto files = lookup();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.size));
        EXPECT_EQ(files.find(c.name, "Cute", c.size), c.expected);
    }
}

// A FIFO or a folder where an icon or a theme's index belongs is passed over, never opened.
TEST_F(IconThemeFilesTest, OnlyRegularFilesAreAnswered) {
    ASSERT_TRUE(testing::makeFifo(user() / "Cute" / "16x16" / "apps" / "player.png"));
    writeText(system() / "Base" / "48x48" / "apps" / "player.png", "png");
    ASSERT_TRUE(testing::makeFifo(user() / "Looped" / "index.theme"));
    fs::create_directories(pixmaps() / "folder.png");
    auto files = lookup();
    bool finished = testing::finishesWithoutWaitingOn(user() / "Looped" / "index.theme", [&] {
        EXPECT_EQ(files.find("player", "Cute", 16), system() / "Base" / "48x48" / "apps" / "player.png");
        EXPECT_EQ(files.find("game", "Looped", 24), user() / "hicolor" / "24x24" / "apps" / "game.png");
        EXPECT_EQ(files.find("folder", "Cute", 24), std::nullopt);
    });
    EXPECT_TRUE(finished);
}

} // namespace
} // namespace dorvo
