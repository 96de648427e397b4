// SPDX-License-Identifier: GPL-3.0-or-later
#include "mascot/ResourceFolder.h"
#include "support/ScopedEnv.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <initializer_list>
#include <optional>
#include <string>

namespace dorvo {
namespace {

// Each test changes DORVO_RESOURCES_DIR; what was there is put back after.
class ResourceFolderTest : public ::testing::Test {
protected:
    dorvo::testing::ScopedEnv env;
};

TEST_F(ResourceFolderTest, EnvironmentChoosesTheFolder) {
    env.set("DORVO_RESOURCES_DIR", "/opt/dorvo-art");
    EXPECT_EQ(resourceFolder(), std::filesystem::path("/opt/dorvo-art"));
}

TEST_F(ResourceFolderTest, WithoutItABuildRunInPlaceUsesTheSourceTreesPictures) {
    // The test program lives in the build tree, which has no share/dorvo beside it.
    for (const char* unset : std::initializer_list<const char*>{"", nullptr}) {
        env.set("DORVO_RESOURCES_DIR", unset);
        const std::filesystem::path folder = resourceFolder();
        EXPECT_TRUE(std::filesystem::exists(folder / "DorvoRig.png")) << folder;
        EXPECT_EQ(folder.filename(), "resources");
    }
}

} // namespace
} // namespace dorvo
