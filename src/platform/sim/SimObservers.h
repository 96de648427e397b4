#pragma once

#include "platform/Subscription.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace dorvo {

// A list of handlers for one simulated event. Adding returns a token whose destruction removes the handler;
// a token may outlive the list. Notifying calls the handlers in the order they were added; a handler may add
// or remove handlers while it runs (a removed handler is not called afterwards, an added one only next time).
class SimObservers {
public:
    std::unique_ptr<Subscription> add(std::function<void()> handler);
    void notify();
    // The number of handlers installed now.
    int count() const { return static_cast<int>(state_->handlers.size()); }

private:
    struct State {
        std::map<std::uint64_t, std::function<void()>> handlers;
        std::uint64_t next = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace dorvo
