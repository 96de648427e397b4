// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace dorvo {

// The desktop's accessibility wish for less motion on screen. Main thread only. Answers at once with the latest
// value: a backend may serve it from a cache that the desktop's change signal keeps current.
class MotionPreference {
public:
    virtual ~MotionPreference() = default;
    // True when the user asked the desktop to reduce motion (animations should jump to their end).
    virtual bool reduceMotion() const = 0;
};

} // namespace dorvo
