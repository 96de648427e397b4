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
    // Registers the combination under the identifier (`signature`, `id`). Destroying the result unregisters
    // it. Null when the system refuses (for example another application holds the combination).
    virtual std::unique_ptr<Subscription> registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                         std::uint32_t signature, std::uint32_t id) = 0;
    // Whether this session offers a system-wide hot key at all (on some Wayland desktops no program can have
    // one). Where not, nothing is registered and the shortcut status says why.
    virtual bool available() const { return true; }
    // Whether the user must agree before a hot key can be set up here (on GNOME Dorvo writes a custom shortcut
    // into the desktop's own keyboard settings). While true, registerHotKey refuses; agree() records the user's
    // yes.
    virtual bool needsAgreement() const { return false; }
    virtual void agree() {}
};

} // namespace dorvo
