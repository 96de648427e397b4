// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/wayland/WlrVirtualPointer.h"

#include "platform/linux/wayland/WaylandConnection.h"
#include "platform/linux/wayland/WaylandTime.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace dorvo {

// Moves the compositor's pointer by relative steps through one virtual device, created here and
// kept until destruction. Without the manager global both pointers stay null, which status() and
// moveBy() check before anything is sent. Requests are only buffered by libwayland, so the move
// and the teardown each end with a flush.
WlrVirtualPointer::WlrVirtualPointer(WaylandConnection& connection) : connection_(connection) {
    manager_ = static_cast<zwlr_virtual_pointer_manager_v1*>(
        connection_.bind(&zwlr_virtual_pointer_manager_v1_interface, 1));
    if (manager_ != nullptr) {
        pointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager_, nullptr);
        connection_.roundtrip();
    }
}

WlrVirtualPointer::~WlrVirtualPointer() {
    if (pointer_ != nullptr) {
        zwlr_virtual_pointer_v1_destroy(pointer_);
    }
    if (manager_ != nullptr) {
        zwlr_virtual_pointer_manager_v1_destroy(manager_);
    }
    connection_.flush();
}

MechanismStatus WlrVirtualPointer::status() const {
    if (!connection_.isOpen()) {
        return MechanismStatus::unavailable(kMechanism, "The Wayland connection is closed: " + connection_.failure() + ".");
    }
    if (pointer_ == nullptr) {
        return MechanismStatus::unavailable(
            kMechanism, "The compositor offers no virtual pointer (as wlroots compositors such as sway do).");
    }
    return MechanismStatus::availableThrough(kMechanism);
}

bool WlrVirtualPointer::moveBy(double dx, double dy) {
    if (pointer_ == nullptr || !connection_.isOpen()) {
        return false;
    }
    // Distances travel as 24.8 fixed point, in steps of 1/256: 1.5 is sent as 384.
    zwlr_virtual_pointer_v1_motion(pointer_, waylandTimestamp(), wl_fixed_from_double(dx), wl_fixed_from_double(dy));
    // The frame closes the group of events that make up one move; the compositor may hold the
    // motion back until it comes.
    zwlr_virtual_pointer_v1_frame(pointer_);
    connection_.flush();
    // Asked again because the flush itself can reveal a broken connection. True means the request
    // went out, not that the cursor has moved.
    return connection_.isOpen();
}

} // namespace dorvo
