#pragma once

#include "platform/HotKeys.h"
#include "settings/Choices.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace dorvo {

// The one system-wide hot key. Creating it installs the press handler; destroying it unregisters the key,
// removes the handler and drops the action. Main thread only.
class GlobalShortcut {
public:
    // The hot key's identifier: the four bytes "DORV" big-endian, number 1.
    static constexpr std::uint32_t kSignature = 0x444F5256;
    static constexpr std::uint32_t kIdentifier = 1;
    static constexpr std::uint32_t kKeyCodeW = 13;
    static constexpr std::uint32_t kKeyCodeSpace = 49;
    static constexpr std::uint32_t kControlOption = 0x1800;
    static constexpr std::uint32_t kControlOptionShift = 0x1A00;

    explicit GlobalShortcut(HotKeys& hotKeys);
    ~GlobalShortcut();
    GlobalShortcut(const GlobalShortcut&) = delete;
    GlobalShortcut& operator=(const GlobalShortcut&) = delete;

    // Replaces the registered key by `hotkey`. The old key is unregistered first, so a refused registration
    // leaves no key at all. True on success or for Shortcut::None.
    bool registerHotKey(const Choice<Shortcut>& hotkey);
    // Whether a key is registered now.
    bool hasKey() const { return key_ != nullptr; }

    // What a press runs; may be empty.
    std::function<void()> action;

    // Virtual key code and Carbon modifier mask of a hot-key value (49 only for "⌃⌥Space", else 13; 0x1A00
    // only for "⌃⌥⇧W", else 0x1800).
    static std::uint32_t keyCode(const Choice<Shortcut>& hotkey);
    static std::uint32_t modifiers(const Choice<Shortcut>& hotkey);

private:
    void pressed();

    HotKeys& hotKeys_;
    std::unique_ptr<Subscription> key_;
    std::unique_ptr<Subscription> handler_;
};

} // namespace dorvo
