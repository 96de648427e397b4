// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TempHome.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace dorvo::testing {

// Gives tests a temporary folder of their own and small helpers to write, read and list files. The
// folder is created in the constructor, which throws on failure, and removed in the destructor.
TempDir::TempDir() {
    auto pattern = (std::filesystem::temp_directory_path() / "dorvo-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    // mkdtemp has replaced the X's in `pattern` in place, so only now does it hold the real name.
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload reports failure without a filesystem exception, which must not
    // escape a destructor.
    std::filesystem::remove_all(path_, ignored);
}

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const std::filesystem::path& path, const std::string& text) {
    std::error_code ignored;
    // A failure here is not reported; the stream below then fails to open and nothing is written.
    std::filesystem::create_directories(path.parent_path(), ignored);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    // Throws when the folder cannot be opened. The iteration order is unspecified, hence the sort.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace dorvo::testing
