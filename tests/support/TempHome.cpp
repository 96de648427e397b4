#include "support/TempHome.h"

#include <cstdlib>
#include <stdexcept>

namespace dorvo::testing {

TempDir::TempDir() {
    auto pattern = (std::filesystem::temp_directory_path() / "dorvo-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace dorvo::testing
