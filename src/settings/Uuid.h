// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dorvo {

// A 128-bit universally unique identifier.
struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    // A new random (version 4) identifier.
    static Uuid random();
    // Reads the 36-character 8-4-4-4-12 hexadecimal form, in either case; absent for anything else.
    static std::optional<Uuid> parse(std::string_view text);
    // The 36-character form in upper case, e.g. "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
    std::string string() const;

    friend auto operator<=>(const Uuid&, const Uuid&) = default;
};

} // namespace dorvo

template <> struct std::hash<dorvo::Uuid> {
    std::size_t operator()(const dorvo::Uuid& id) const noexcept {
        std::size_t h = 0;
        for (auto b : id.bytes) {
            h = h * 131 + b;
        }
        return h;
    }
};
