// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Subscription.h"

#include <functional>
#include <memory>

namespace dorvo {

// Events after which the user is no longer at the machine.
enum class SystemEvent {
    WillSleep,              // the system is about to sleep
    ScreensDidSleep,        // the displays went to sleep
    SessionDidResignActive, // another user's session came to the front (user switch)
    ScreenIsLocked,         // the screen was locked
};

// Sleep, display sleep, user switch and lock. Main thread only; handlers run on the main thread. Nothing
// reports waking, unlocking or the session becoming active again.
class SystemEvents {
public:
    virtual ~SystemEvents() = default;
    virtual std::unique_ptr<Subscription> observe(SystemEvent event, std::function<void()> handler) = 0;
};

} // namespace dorvo
