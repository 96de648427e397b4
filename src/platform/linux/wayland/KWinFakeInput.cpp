// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/wayland/KWinFakeInput.h"

#include "kde-fake-input-client-protocol.h"
#include "platform/linux/wayland/WaylandConnection.h"

namespace dorvo {

// Moves the pointer through KWin's fake input protocol. The constructor binds the global and
// introduces the program once, waiting a round trip so that this is done before a move can be
// sent. The resulting proxy, or null, then decides the rest: status() turns it into an answer for
// the user and moveBy() refuses without it. Nothing binds again later, so an object built without
// the interface stays unavailable.
KWinFakeInput::KWinFakeInput(WaylandConnection& connection) : connection_(connection) {
    fakeInput_ = static_cast<org_kde_kwin_fake_input*>(connection_.bind(&org_kde_kwin_fake_input_interface, 4));
    if (fakeInput_ != nullptr) {
        org_kde_kwin_fake_input_authenticate(fakeInput_, "Dorvo",
                                             "Keeps the session awake by nudging the pointer during a shift");
        connection_.roundtrip();
    }
}

KWinFakeInput::~KWinFakeInput() {
    if (fakeInput_ != nullptr) {
        org_kde_kwin_fake_input_destroy(fakeInput_);
    }
}

bool KWinFakeInput::isKWin(const WaylandConnection& connection) {
    return connection.global("org_kde_plasma_virtual_desktop_management") ||
           connection.global("kde_output_device_v2") || connection.global("org_kde_kwin_outputdevice");
}

std::string KWinFakeInput::withheldReason(const std::string& what) {
    // The entry's grant (X-KDE-Wayland-Interfaces) names the protocol; the debug log has its name.
    return "KWin lets Dorvo " + what +
           " only when the running program is the one its installed desktop entry names by absolute path. "
           "Install Dorvo from its package and start the installed program.";
}

MechanismStatus KWinFakeInput::status() const {
    // Tested before the proxy, so that a lost connection is not put down to the compositor.
    if (!connection_.isOpen()) {
        return MechanismStatus::unavailable(kMechanism,
                                            "The Wayland connection is closed: " + connection_.failure() + ".");
    }
    if (fakeInput_ == nullptr) {
        if (isKWin(connection_)) {
            return MechanismStatus::unavailable(kMechanism, withheldReason("move the pointer"));
        }
        return MechanismStatus::unavailable(kMechanism, "The compositor is not KWin.");
    }
    return MechanismStatus::availableThrough(kMechanism);
}

bool KWinFakeInput::moveBy(double dx, double dy) {
    if (fakeInput_ == nullptr || !connection_.isOpen()) {
        return false;
    }
    // The protocol takes 24.8 fixed-point numbers: 1.5 is sent as 384, and anything finer than
    // 1/256 is lost.
    org_kde_kwin_fake_input_pointer_motion(fakeInput_, wl_fixed_from_double(dx), wl_fixed_from_double(dy));
    connection_.flush();
    // The request has no reply, so true means that the connection outlived the flush, not that the
    // pointer moved.
    return connection_.isOpen();
}

} // namespace dorvo
