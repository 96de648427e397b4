// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace dorvo {

// The desktop portal's restore token for Dorvo's remote desktop: what lets the user's "Allow" last to the next
// session without the dialog. Kept beside the settings, in a file only the owner can read (0600), written whole
// or not at all. A token the file holds is used only when it looks like one (printable ASCII, short).
class PortalRestoreToken {
public:
    static constexpr std::size_t kLongestToken = 512;

    // `file` is where the token lives; empty: `defaultFile()`.
    explicit PortalRestoreToken(std::filesystem::path file = {});

    // The settings folder's "portal-restore-token".
    static std::filesystem::path defaultFile();
    const std::filesystem::path& file() const { return file_; }

    // The kept token; absent when none is kept or the file holds no token.
    std::optional<std::string> load() const;
    // Keeps `token` (false when it could not be written, or is no token); an empty token forgets.
    bool save(const std::string& token) const;
    // Forgets the kept token.
    void forget() const;

    // Whether `token` has the form of a token.
    static bool looksLikeToken(const std::string& token);

private:
    std::filesystem::path file_;
};

} // namespace dorvo
