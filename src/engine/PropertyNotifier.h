#pragma once

#include "platform/Subscription.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string_view>

namespace dorvo {

// Tells subscribers the name of an observable property right after it was assigned. Subscribers
// may subscribe or unsubscribe from inside a notification; a subscriber removed during a round is
// not called later in that round. Main thread only.
class PropertyNotifier {
public:
    using Handler = std::function<void(std::string_view property)>;

    PropertyNotifier() : state_(std::make_shared<State>()) {}

    // Destroying the result ends the subscription; it may outlive the notifier.
    std::unique_ptr<Subscription> subscribe(Handler handler);
    void notify(std::string_view property) const;
    std::size_t subscriberCount() const { return state_->handlers.size(); }

private:
    struct State {
        std::map<std::uint64_t, std::shared_ptr<Handler>> handlers;
        std::uint64_t next = 0;
    };
    std::shared_ptr<State> state_;
};

} // namespace dorvo
