// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>

namespace dorvo {

// The folder holding the program's pictures and font: $DORVO_RESOURCES_DIR when set, else <executable
// folder>/../share/dorvo when it exists, else the source tree's resources/ folder (for builds run in place).
std::filesystem::path resourceFolder();

} // namespace dorvo
