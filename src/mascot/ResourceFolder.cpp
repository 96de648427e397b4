// SPDX-License-Identifier: GPL-3.0-or-later
#include "mascot/ResourceFolder.h"

#include <cstdlib>
#include <system_error>

namespace dorvo {

namespace {

// The resources/ folder of the source tree this program was built from (set by the build, so that it holds
// whatever path form the compiler was handed).
std::filesystem::path sourceTreeResources() {
    return DORVO_SOURCE_RESOURCES_DIR;
}

std::filesystem::path installedResources() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return {};
    }
    return executable.parent_path().parent_path() / "share" / "dorvo";
}

} // namespace

std::filesystem::path resourceFolder() {
    if (const char* configured = std::getenv("DORVO_RESOURCES_DIR"); configured != nullptr && *configured != '\0') {
        return configured;
    }
    const std::filesystem::path installed = installedResources();
    std::error_code error;
    if (!installed.empty() && std::filesystem::is_directory(installed, error)) {
        return installed;
    }
    return sourceTreeResources();
}

} // namespace dorvo
