// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace dorvo {

// Kinds of input event, numbered as the Core Graphics event types.
enum class InputEventType : int {
    LeftMouseDown = 1,
    LeftMouseUp = 2,
    RightMouseDown = 3,
    MouseMoved = 5,
    LeftMouseDragged = 6,
    RightMouseDragged = 7,
    KeyDown = 10,
    KeyUp = 11,
    FlagsChanged = 12,
    ScrollWheel = 22,
    OtherMouseDragged = 27,
};

} // namespace dorvo
