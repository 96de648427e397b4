#include "mascot/ResourceFolder.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <initializer_list>
#include <optional>
#include <string>

namespace dorvo {
namespace {

// Sets DORVO_RESOURCES_DIR for one test and puts back what was there.
class ResourceFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* value = std::getenv("DORVO_RESOURCES_DIR")) {
            saved_ = value;
        }
    }
    void TearDown() override {
        if (saved_) {
            setenv("DORVO_RESOURCES_DIR", saved_->c_str(), 1);
        } else {
            unsetenv("DORVO_RESOURCES_DIR");
        }
    }

private:
    std::optional<std::string> saved_;
};

TEST_F(ResourceFolderTest, EnvironmentChoosesTheFolder) {
    setenv("DORVO_RESOURCES_DIR", "/opt/dorvo-art", 1);
    EXPECT_EQ(resourceFolder(), std::filesystem::path("/opt/dorvo-art"));
}

TEST_F(ResourceFolderTest, WithoutItABuildRunInPlaceUsesTheSourceTreesPictures) {
    // The test program lives in the build tree, which has no share/dorvo beside it.
    for (const char* unset : std::initializer_list<const char*>{"", nullptr}) {
        if (unset == nullptr) {
            unsetenv("DORVO_RESOURCES_DIR");
        } else {
            setenv("DORVO_RESOURCES_DIR", unset, 1);
        }
        const std::filesystem::path folder = resourceFolder();
        EXPECT_TRUE(std::filesystem::exists(folder / "DorvoRig.png")) << folder;
        EXPECT_EQ(folder.filename(), "resources");
    }
}

} // namespace
} // namespace dorvo
