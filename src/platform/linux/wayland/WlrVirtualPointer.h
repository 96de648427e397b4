// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/linux/wayland/PointerMechanism.h"

struct zwlr_virtual_pointer_manager_v1;
struct zwlr_virtual_pointer_v1;

namespace dorvo {

class WaylandConnection;

// The pointer of a wlroots compositor (sway and others) through zwlr_virtual_pointer_manager_v1. One virtual
// pointer lives for the whole run: a headless or pointer-less seat only has a pointer while one exists, and a
// new device per move would make the compositor announce a device change each time.
class WlrVirtualPointer : public PointerMechanism {
public:
    static constexpr const char* kMechanism = "zwlr_virtual_pointer_manager_v1";

    // Uses `connection`, which must outlive this object.
    explicit WlrVirtualPointer(WaylandConnection& connection);
    ~WlrVirtualPointer() override;
    WlrVirtualPointer(const WlrVirtualPointer&) = delete;
    WlrVirtualPointer& operator=(const WlrVirtualPointer&) = delete;

    MechanismStatus status() const override;
    bool moveBy(double dx, double dy) override;

private:
    WaylandConnection& connection_;
    zwlr_virtual_pointer_manager_v1* manager_ = nullptr;
    zwlr_virtual_pointer_v1* pointer_ = nullptr;
};

} // namespace dorvo
