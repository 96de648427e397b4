// SPDX-License-Identifier: GPL-3.0-or-later
#include "VirtualKeyboard.h"

#include "kde-fake-input-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

namespace dorvo::testing {

namespace {

// A US keymap from the compositor's own XKB data (it resolves the includes). The size the compositor is
// told counts the terminating NUL.
constexpr char kKeymap[] = "xkb_keymap {\n"
                           "  xkb_keycodes { include \"evdev+aliases(qwerty)\" };\n"
                           "  xkb_types { include \"complete\" };\n"
                           "  xkb_compat { include \"complete\" };\n"
                           "  xkb_symbols { include \"pc+us+inet(evdev)\" };\n"
                           "};\n";
constexpr std::uint32_t kXkbV1 = 1;

} // namespace

// Tries the virtual keyboard protocol first and KWin's fake input second. Each way out leaves
// either ready_ true or a reason in whyNot_, and hold() and release() refuse to send anything
// while ready_ is false. connection_ reads bytes owned by display_, so display_ has to be declared
// before it in the class.
VirtualKeyboard::VirtualKeyboard(const QString& display)
    : display_(display.toUtf8()), connection_(display_.constData()) {
    if (!connection_.isOpen()) {
        whyNot_ = "no connection: " + connection_.failure();
        return;
    }
    manager_ =
        static_cast<zwp_virtual_keyboard_manager_v1*>(connection_.bind(&zwp_virtual_keyboard_manager_v1_interface, 1));
    seat_ = static_cast<wl_seat*>(connection_.bind(&wl_seat_interface, 1));
    if (manager_ != nullptr && seat_ != nullptr) {
        keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager_, seat_);
        int fd = memfd_create("dorvo-test-keymap", MFD_CLOEXEC);
        // A short write counts as failure too, since the size announced below must match what the
        // file holds.
        if (fd < 0 || write(fd, kKeymap, sizeof kKeymap) != static_cast<ssize_t>(sizeof kKeymap)) {
            whyNot_ = "no keymap file";
            if (fd >= 0) {
                close(fd);
            }
            return;
        }
        // The keymap has to go out before any key, because key codes mean nothing to the
        // compositor without it.
        zwp_virtual_keyboard_v1_keymap(keyboard_, kXkbV1, fd, sizeof kKeymap);
        // libwayland duplicates the descriptor when it queues the request, so this copy can be
        // closed before the roundtrip.
        close(fd);
        ready_ = connection_.roundtrip();
        whyNot_ = ready_ ? "" : "the compositor refused the virtual keyboard";
        return;
    }
    fakeInput_ = static_cast<org_kde_kwin_fake_input*>(connection_.bind(&org_kde_kwin_fake_input_interface, 4));
    // Key requests exist only from version 4 of this interface, and sending one to an older object
    // would be a protocol error.
    if (fakeInput_ != nullptr && wl_proxy_get_version(reinterpret_cast<wl_proxy*>(fakeInput_)) >= 4) {
        org_kde_kwin_fake_input_authenticate(fakeInput_, "Dorvo tests", "presses the user's keys");
        ready_ = connection_.roundtrip();
        whyNot_ = ready_ ? "" : "KWin refused its fake input";
        return;
    }
    whyNot_ = "the compositor offers no virtual keyboard and no fake input with keys";
}

VirtualKeyboard::~VirtualKeyboard() {
    if (keyboard_ != nullptr) {
        zwp_virtual_keyboard_v1_destroy(keyboard_);
    }
    if (manager_ != nullptr) {
        zwp_virtual_keyboard_manager_v1_destroy(manager_);
    }
    if (seat_ != nullptr) {
        wl_seat_destroy(seat_);
    }
    if (fakeInput_ != nullptr) {
        org_kde_kwin_fake_input_destroy(fakeInput_);
    }
    // Pushes the destroy requests out and waits for the compositor to handle them while
    // connection_ still exists.
    connection_.roundtrip();
}

// The modifier of a key in the keymap's modifier mask (Shift, Control, Mod1 are bits 0, 2 and 3); 0 for others.
static std::uint32_t modifierBit(std::uint32_t code) {
    switch (code) {
    case keys::kLeftShift:
        return 1u << 0;
    case keys::kLeftCtrl:
        return 1u << 2;
    case keys::kLeftAlt:
        return 1u << 3;
    default:
        return 0;
    }
}

// Only queues requests; hold() and release() do the roundtrip once the whole chord is queued. The
// timestamp is a counter that advances by one per key event, not a clock.
void VirtualKeyboard::key(std::uint32_t code, bool pressed) {
    if (keyboard_ != nullptr) {
        zwp_virtual_keyboard_v1_key(keyboard_, time_++, code, pressed ? 1 : 0);
        // The compositor takes the modifier state from the device as it is told, not from its keys.
        if (std::uint32_t bit = modifierBit(code)) {
            // Holding Ctrl then Shift takes the mask from 0 to 4 to 5; releasing Shift brings it
            // back to 4, and releasing Ctrl to 0.
            modifiers_ = pressed ? modifiers_ | bit : modifiers_ & ~bit;
            zwp_virtual_keyboard_v1_modifiers(keyboard_, modifiers_, 0, 0, 0);
        }
    } else if (fakeInput_ != nullptr) {
        org_kde_kwin_fake_input_keyboard_key(fakeInput_, code, pressed ? 1 : 0);
    }
}

bool VirtualKeyboard::press(std::initializer_list<std::uint32_t> keys) {
    return hold(keys) && release(keys);
}

// Keys go down in list order, so modifiers belong first. They stay down until release() is called
// with them.
bool VirtualKeyboard::hold(std::initializer_list<std::uint32_t> keys) {
    if (!ready_) {
        return false;
    }
    for (std::uint32_t code : keys) {
        key(code, true);
    }
    return connection_.roundtrip();
}

bool VirtualKeyboard::release(std::initializer_list<std::uint32_t> keys) {
    if (!ready_) {
        return false;
    }
    // Reverse order lets go of the modifiers last, so the main key still comes up under them.
    for (auto code = std::rbegin(keys); code != std::rend(keys); ++code) {
        key(*code, false);
    }
    return connection_.roundtrip();
}

} // namespace dorvo::testing
