// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/linux/wayland/WaylandConnection.h"

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <string>

struct wl_seat;
struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;
struct org_kde_kwin_fake_input;

namespace dorvo::testing {

// Evdev key codes of the keys the tests press.
namespace keys {
constexpr std::uint32_t kLeftCtrl = 29;
constexpr std::uint32_t kLeftShift = 42;
constexpr std::uint32_t kLeftAlt = 56;
constexpr std::uint32_t kW = 17;
constexpr std::uint32_t kSpace = 57;
} // namespace keys

// A keyboard of the test's own on one compositor, a device apart from anything the program under test
// opens: a virtual keyboard (zwp_virtual_keyboard_v1, wlroots) or KWin's fake input. The user's key presses,
// as far as the compositor can tell.
class VirtualKeyboard {
public:
    explicit VirtualKeyboard(const QString& display);
    ~VirtualKeyboard();
    VirtualKeyboard(const VirtualKeyboard&) = delete;
    VirtualKeyboard& operator=(const VirtualKeyboard&) = delete;

    // Whether the compositor gave a keyboard; else why not.
    bool ready() const { return ready_; }
    const std::string& whyNot() const { return whyNot_; }

    // Presses the keys in order, then releases them in reverse, and waits until the compositor has them.
    bool press(std::initializer_list<std::uint32_t> keys);
    // Presses the keys in order and keeps them down; `release` lets them go in reverse.
    bool hold(std::initializer_list<std::uint32_t> keys);
    bool release(std::initializer_list<std::uint32_t> keys);

private:
    void key(std::uint32_t code, bool pressed);

    QByteArray display_;
    WaylandConnection connection_;
    wl_seat* seat_ = nullptr;
    zwp_virtual_keyboard_manager_v1* manager_ = nullptr;
    zwp_virtual_keyboard_v1* keyboard_ = nullptr;
    org_kde_kwin_fake_input* fakeInput_ = nullptr;
    std::uint32_t time_ = 0;
    std::uint32_t modifiers_ = 0;
    bool ready_ = false;
    std::string whyNot_;
};

} // namespace dorvo::testing
