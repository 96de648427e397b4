// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Subscription.h"

#include <functional>
#include <memory>

namespace dorvo {

// The display server's own screen saver, where it has one (the X server's): whether it is on, and when it
// comes on or goes off. The logind backends fall back on it where logind is missing, and tell its coming on
// as the screens going to sleep. Implemented beside the display server's other backends, so that nothing here
// depends on one. Main thread only; handlers run on the main thread.
class ScreenSaverState {
public:
    virtual ~ScreenSaverState() = default;
    // Whether the display server could be reached.
    virtual bool connected() const = 0;
    // Whether the screen saver is on (blanked or showing); false where the server has none.
    virtual bool active() const = 0;
    // `handler` gets the new state each time it changes.
    virtual std::unique_ptr<Subscription> observeActive(std::function<void(bool)> handler) = 0;
};

} // namespace dorvo
