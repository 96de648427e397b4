// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/HotKeys.h"

namespace dorvo {

// The hot-key service of a session where no program can have a system-wide hot key (a Wayland desktop
// without sway's IPC or KDE's global shortcuts, GNOME for one: X11's key grabs there fire only while an
// XWayland window has focus). Nothing is ever registered; a handler may be installed and never runs. Main
// thread only.
class NoHotKeys : public HotKeys {
public:
    std::unique_ptr<Subscription> installHandler(std::function<void()>) override {
        return std::make_unique<CallbackSubscription>([] {});
    }
    std::unique_ptr<Subscription> registerHotKey(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override {
        return nullptr;
    }
    bool available() const override { return false; }
};

} // namespace dorvo
