// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>
#include <QString>
#include <map>

namespace dorvo {

// The monitors' rectangles in the display server's own pixels (on X11 the root window's), by output name: what
// the screen list needs where Qt's coordinates are scaled. Implemented beside the display server's other
// backends. Main thread only.
class MonitorGeometry {
public:
    virtual ~MonitorGeometry() = default;
    // Empty when the server cannot tell.
    virtual std::map<QString, QRect> monitors() const = 0;
};

} // namespace dorvo
