// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/x11/X11HotKeys.h"

#include "platform/linux/posix/HotKeyCombination.h"
#include "platform/linux/qt/Logging.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <algorithm>

namespace dorvo {

namespace {

// The modifiers a grab is made with (the lock modifiers are added per variant).
constexpr unsigned kGrabModifiers = ControlMask | Mod1Mask | ShiftMask;

// Finds the modifier bit Num Lock is bound to, which differs between keyboard setups. The map
// holds 8 rows of max_keypermod keycodes: with 4 per row, a match at index 17 is in row 4, so the
// mask is 1 << 4 = 0x10. Returns 0 when Num Lock is bound to none.
unsigned numLockMask(Display* display) {
    KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
    XModifierKeymap* map = XGetModifierMapping(display);
    if (map == nullptr) {
        return 0;
    }
    unsigned mask = 0;
    // Unused slots in the map hold 0, so a keyboard without Num Lock must skip the search or it
    // would match an empty slot.
    for (int modifier = 0; modifier < 8 && numLock != 0; ++modifier) {
        for (int k = 0; k < map->max_keypermod; ++k) {
            if (map->modifiermap[modifier * map->max_keypermod + k] == numLock) {
                mask = 1u << modifier;
            }
        }
    }
    XFreeModifiermap(map);
    return mask;
}

} // namespace

X11HotKeys::X11HotKeys(const char* displayName) : connection_(displayName, [this](XEvent& event) { handle(event); }) {
    if (Display* display = connection_.display()) {
        // Auto-repeat then sends presses without releases between them, so a held key is told apart.
        XkbSetDetectableAutoRepeat(display, True, nullptr);
        connection_.drain();
    }
}

X11HotKeys::~X11HotKeys() {
    // Needs the connection, which is still open here because members are destroyed after this
    // body. Without a display nothing was ever registered and the loop is empty.
    for (const Grab& grab : *grabs_) {
        ungrab(grab);
    }
    grabs_->clear();
}

std::unique_ptr<Subscription> X11HotKeys::installHandler(std::function<void()> handler) {
    // The signal has no arguments: every installed handler runs for whichever registered
    // combination was pressed.
    QMetaObject::Connection link = connect(this, &X11HotKeys::pressed, this, std::move(handler));
    return std::make_unique<CallbackSubscription>([link] { QObject::disconnect(link); });
}

std::vector<unsigned> X11HotKeys::lockVariants() const {
    std::vector<unsigned> variants{0, LockMask};
    // With Num Lock on 0x10 the variants are 0, 0x2, 0x10 and 0x12. A mask of 0 or one equal to
    // Caps Lock would only repeat the first two.
    if (unsigned numLock = numLockMask(connection_.display()); numLock != 0 && numLock != LockMask) {
        variants.push_back(numLock);
        variants.push_back(numLock | LockMask);
    }
    return variants;
}

std::unique_ptr<Subscription> X11HotKeys::registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                         std::uint32_t /*signature*/, std::uint32_t /*id*/) {
    Display* display = connection_.display();
    std::optional<HotKeyCombination> combination = HotKeyCombination::from(keyCode, modifiers);
    if (display == nullptr || !combination) {
        return nullptr;
    }
    KeySym symbol = combination->key == HotKeyCombination::Key::W ? XK_w : XK_space;
    Grab grab{XKeysymToKeycode(display, symbol), 0, nextToken_++};
    if (grab.keycode == 0) {
        return nullptr;
    }
    // Control with alt gives 0x4 | 0x8 = 0xc; the Num Lock variant is then grabbed as 0x1c.
    grab.modifiers = (combination->control ? ControlMask : 0u) | (combination->alt ? Mod1Mask : 0u) |
                     (combination->shift ? ShiftMask : 0u);
    // The server accepts a second identical grab from the same client without an error, so the
    // duplicate has to be found here. Otherwise two registrations would share one grab and ending
    // either would end both.
    bool held = std::any_of(grabs_->begin(), grabs_->end(), [&](const Grab& other) {
        return other.keycode == grab.keycode && other.modifiers == grab.modifiers;
    });
    if (held) {
        return nullptr;
    }

    int error = Success;
    {
        X11ErrorTrap trap(display);
        for (unsigned variant : lockVariants()) {
            XGrabKey(display, static_cast<int>(grab.keycode), grab.modifiers | variant, DefaultRootWindow(display),
                     False, GrabModeAsync, GrabModeAsync);
        }
        // XGrabKey has no reply, so a refusal is known only once the server has handled the
        // requests.
        error = trap.sync();
        if (error != Success) {
            // Some variants may have been granted before one was refused; none of them may stay.
            ungrab(grab);
        }
    }
    connection_.drain();
    if (error != Success) {
        qCDebug(lcX11, "the hot key (keycode %u, modifiers 0x%x) is not ours: X error %d%s",
                static_cast<unsigned>(grab.keycode), grab.modifiers, error,
                error == BadAccess ? " (another program holds it)" : "");
        return nullptr;
    }
    qCDebug(lcX11, "the hot key (keycode %u, modifiers 0x%x) is grabbed on the root window",
            static_cast<unsigned>(grab.keycode), grab.modifiers);

    grabs_->push_back(grab);
    std::weak_ptr<std::vector<Grab>> weakGrabs = grabs_;
    return std::make_unique<CallbackSubscription>([this, weakGrabs, token = grab.token] {
        // The callback may run after this object is gone. The list dies with the object, so a
        // failed lock means `this` must not be touched.
        auto grabs = weakGrabs.lock();
        if (!grabs) {
            return;
        }
        // Looked up by token because positions shift as entries are erased, and because the same
        // combination may have been registered anew since.
        auto found = std::find_if(grabs->begin(), grabs->end(), [&](const Grab& g) { return g.token == token; });
        if (found != grabs->end()) {
            // Before the erase, as the grab is passed by reference to the list's own element.
            ungrab(*found);
            grabs->erase(found);
            // Presses read while waiting for the server are handled on the next turn of the event loop, not
            // inside the caller's unregistration.
            QMetaObject::invokeMethod(
                this, [this] { connection_.drain(); }, Qt::QueuedConnection);
        }
    });
}

void X11HotKeys::ungrab(const Grab& grab) {
    Display* display = connection_.display();
    X11ErrorTrap trap(display);
    for (unsigned variant : lockVariants()) {
        XUngrabKey(display, static_cast<int>(grab.keycode), grab.modifiers | variant, DefaultRootWindow(display));
    }
    trap.sync();
}

void X11HotKeys::handle(XEvent& event) {
    if (event.type == MappingNotify) {
        // Updates Xlib's cached keymap, so that later registrations look up the current keycode.
        // Grabs already made keep theirs.
        XRefreshKeyboardMapping(&event.xmapping);
        return;
    }
    if (event.type == KeyRelease) {
        // Modifiers are not compared: letting go of Control before the key must still end the
        // hold.
        if (event.xkey.keycode == heldKeycode_) {
            heldKeycode_ = 0;
        }
        return;
    }
    if (event.type != KeyPress) {
        return;
    }
    unsigned keycode = event.xkey.keycode;
    // Drops the lock and mouse button bits: 0x1c, with Num Lock on, becomes 0xc and matches the
    // stored grab.
    unsigned state = event.xkey.state & kGrabModifiers;
    bool ours = std::any_of(grabs_->begin(), grabs_->end(),
                            [&](const Grab& grab) { return grab.keycode == keycode && grab.modifiers == state; });
    if (!ours || keycode == heldKeycode_) {
        return;
    }
    heldKeycode_ = keycode;
    emit pressed();
}

} // namespace dorvo
