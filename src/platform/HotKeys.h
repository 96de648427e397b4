// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Subscription.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace dorvo {

// The system-wide hot-key service. Keys are virtual key codes (W 13, Space 49) and modifier masks of the
// Carbon bits (control 0x1000, option/alt 0x0800, shift 0x0200). Main thread only; handlers run there.
class HotKeys {
public:
    virtual ~HotKeys() = default;
    // Installs the application's hot-key handler: `pressed` runs whenever any hot key registered by this
    // application is pressed. Destroying the result removes the handler.
    virtual std::unique_ptr<Subscription> installHandler(std::function<void()> pressed) = 0;
    // Registers the combination under the identifier (`signature`, `id`) where the system answers at once.
    // Destroying the result unregisters it. Null when the system refuses (for example another application holds
    // the combination). A service that answers only later (another process is asked) refuses here: use
    // requestHotKey.
    virtual std::unique_ptr<Subscription> registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                         std::uint32_t signature, std::uint32_t id) = 0;
    // Registers the combination and hands the system's verdict to `verdict` (true: the combination is this
    // application's; false: refused). A service that answers at once calls it before returning; one that asks
    // another process calls it later, from the event loop. Destroying the result unregisters the key, or
    // withdraws a request still waiting (its verdict then never comes). The result is null only after a
    // refusal.
    virtual std::unique_ptr<Subscription> requestHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                        std::uint32_t signature, std::uint32_t id,
                                                        std::function<void(bool registered)> verdict) {
        std::unique_ptr<Subscription> key = registerHotKey(keyCode, modifiers, signature, id);
        verdict(key != nullptr);
        return key;
    }
    // Whether this session offers a system-wide hot key at all (on some Wayland desktops no program can have
    // one). Where not, nothing is registered and the shortcut status says why.
    virtual bool available() const { return true; }
    // Whether the user must agree before a hot key can be set up here (on GNOME Dorvo writes a custom shortcut
    // into the desktop's own keyboard settings). While true, registerHotKey refuses; agree() records the user's
    // yes.
    virtual bool needsAgreement() const { return false; }
    virtual void agree() {}
    // `handler` runs, from the event loop and never from inside a call to this object, when available() or
    // needsAgreement() changed on their own (a desktop whose answers come from another process is still asked
    // at start; until it answers, they are its likely answers, and a request waits for the real ones). A request
    // waiting then is answered by the service itself when it goes on, or dropped without a verdict when the
    // answers no longer allow it. Where they never change, it is never called.
    virtual std::unique_ptr<Subscription> observeChanges(std::function<void()> handler) {
        (void)handler;
        return std::make_unique<CallbackSubscription>(nullptr);
    }
};

} // namespace dorvo
