// SPDX-License-Identifier: GPL-3.0-or-later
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

    // Where a registration stands.
    enum class Registration {
        Registered, // the key is this application's (or Shortcut::None: no key wanted)
        Refused,    // the system refused it
        Pending,    // the system answers later, through `verdict`
    };

    // Replaces the registered key by `hotkey`. The old key is unregistered first, so a refused registration
    // leaves no key at all. Registered for Shortcut::None. A service that answers later makes it Pending; its
    // verdict then reaches `verdict`, unless another registration or the destruction came first.
    Registration registerHotKey(const Choice<Shortcut>& hotkey);
    // Whether a key is registered now.
    bool hasKey() const { return state_ == Registration::Registered && key_ != nullptr; }
    // Whether a registration waits for the system's verdict.
    bool pending() const { return state_ == Registration::Pending; }

    // What a press runs; may be empty.
    std::function<void()> action;
    // What a verdict that came later runs (true: registered); may be empty.
    std::function<void(bool registered)> verdict;

    // Virtual key code and Carbon modifier mask of a hot-key value (49 only for "⌃⌥Space", else 13; 0x1A00
    // only for "⌃⌥⇧W", else 0x1800).
    static std::uint32_t keyCode(const Choice<Shortcut>& hotkey);
    static std::uint32_t modifiers(const Choice<Shortcut>& hotkey);

private:
    void pressed();

    HotKeys& hotKeys_;
    std::unique_ptr<Subscription> key_;
    std::unique_ptr<Subscription> handler_;
    Registration state_ = Registration::Registered;
    // Counts registrations, so that a verdict for one replaced since is dropped.
    std::uint64_t generation_ = 0;
    // Whether requestHotKey is running (a verdict given inside it is its result).
    bool answering_ = false;
};

} // namespace dorvo
