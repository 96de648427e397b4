// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Subscription.h"
#include "platform/SystemEvents.h"

#include <array>

namespace dorvo {

// Scripted sleep, display sleep, user switch and lock: `post` notifies that event's observers at once.
class SimSystemEvents : public SystemEvents {
public:
    std::unique_ptr<Subscription> observe(SystemEvent event, std::function<void()> handler) override {
        return observers_[index(event)].subscribe(std::move(handler));
    }

    void post(SystemEvent event) { observers_[index(event)].notify(); }
    int observerCount(SystemEvent event) const { return static_cast<int>(observers_[index(event)].count()); }

private:
    static std::size_t index(SystemEvent event) { return static_cast<std::size_t>(event); }

    std::array<Observers<>, 4> observers_;
};

} // namespace dorvo
