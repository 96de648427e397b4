// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/linux/qt/MonitorGeometry.h"
#include "platform/linux/x11/X11Connection.h"

namespace dorvo {

// The RandR monitors' rectangles in root-window pixels, read on an X connection of its own (two short round
// trips a call). Main thread only.
class RandrMonitors : public MonitorGeometry {
public:
    // `displayName` as XOpenDisplay takes it (nullptr: $DISPLAY).
    explicit RandrMonitors(const char* displayName = nullptr);

    std::map<QString, QRect> monitors() const override;

private:
    X11Connection connection_;
};

} // namespace dorvo
