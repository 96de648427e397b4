// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>

namespace dorvo {

// A hot key of the hot-key service in the terms of the Linux desktops: W or Space with Control, Alt and
// Shift. The service names keys by virtual key code (W 13, Space 49) and modifiers by the Carbon bits
// (control 0x1000, option 0x0800, shift 0x0200); option is Alt.
struct HotKeyCombination {
    enum class Key { W, Space };

    Key key = Key::W;
    bool control = false;
    bool alt = false;
    bool shift = false;

    static constexpr std::uint32_t kKeyCodeW = 13;
    static constexpr std::uint32_t kKeyCodeSpace = 49;
    static constexpr std::uint32_t kControlBit = 0x1000;
    static constexpr std::uint32_t kOptionBit = 0x0800;
    static constexpr std::uint32_t kShiftBit = 0x0200;

    // The combination of a key code and modifier mask; none for another key or another modifier bit.
    static constexpr std::optional<HotKeyCombination> from(std::uint32_t keyCode, std::uint32_t modifiers) {
        if ((modifiers & ~(kControlBit | kOptionBit | kShiftBit)) != 0) {
            return std::nullopt;
        }
        if (keyCode != kKeyCodeW && keyCode != kKeyCodeSpace) {
            return std::nullopt;
        }
        return HotKeyCombination{keyCode == kKeyCodeW ? Key::W : Key::Space, (modifiers & kControlBit) != 0,
                                 (modifiers & kOptionBit) != 0, (modifiers & kShiftBit) != 0};
    }

    friend constexpr bool operator==(const HotKeyCombination&, const HotKeyCombination&) = default;
};

} // namespace dorvo
