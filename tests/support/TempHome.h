// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace dorvo::testing {

// A temporary folder that is removed, with everything in it, when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The whole file as bytes; empty when it cannot be read.
std::string readText(const std::filesystem::path& path);
// Writes `text` as the whole file, making its folder first when missing.
void writeText(const std::filesystem::path& path, const std::string& text);
// Every name in `folder`, sorted.
std::vector<std::string> namesIn(const std::filesystem::path& folder);

} // namespace dorvo::testing
