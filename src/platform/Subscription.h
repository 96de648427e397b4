// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace dorvo {

// An observation that lasts as long as this object: destroying it removes the observer, after which the
// observed source never calls the handler again. Main thread only.
class Subscription {
public:
    virtual ~Subscription() = default;
    Subscription() = default;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
};

// A subscription that runs a cleanup block once, when it is destroyed.
class CallbackSubscription : public Subscription {
public:
    explicit CallbackSubscription(std::function<void()> onEnd) : onEnd_(std::move(onEnd)) {}
    ~CallbackSubscription() override {
        if (onEnd_) {
            onEnd_();
        }
    }

private:
    std::function<void()> onEnd_;
};

// The observers of one source, each kept while its subscription lives; `notify` passes them `Args`. They are
// called in the order they subscribed. An observer may subscribe or end subscriptions (its own included) while
// it runs: one ended during a round is not called later in that round, one added is called from the next round
// on. The source itself may be destroyed during a round, and a subscription may outlive it (ending it then does
// nothing). Main thread only.
template <typename... Args> class Observers {
public:
    using Handler = std::function<void(Args...)>;

    Observers() = default;
    Observers(const Observers&) = delete;
    Observers& operator=(const Observers&) = delete;

    [[nodiscard]] std::unique_ptr<Subscription> subscribe(Handler handler) {
        const std::uint64_t id = state_->next++;
        state_->handlers.emplace(id, std::make_shared<Handler>(std::move(handler)));
        return std::make_unique<CallbackSubscription>([weak = std::weak_ptr<State>(state_), id] {
            if (auto state = weak.lock()) {
                state->handlers.erase(id);
            }
        });
    }

    void notify(Args... args) const {
        // The state and a snapshot of the round are held here, so that observers may change the set (or destroy
        // the source) while it runs; each handler is shared so that it outlives its own subscription's end.
        const std::shared_ptr<State> state = state_;
        const std::vector<std::pair<std::uint64_t, std::shared_ptr<Handler>>> round(state->handlers.begin(),
                                                                                    state->handlers.end());
        for (const auto& [id, handler] : round) {
            if (state->handlers.count(id) != 0 && *handler) {
                (*handler)(args...);
            }
        }
    }

    // The number of observers subscribed now.
    std::size_t count() const { return state_->handlers.size(); }

private:
    struct State {
        std::map<std::uint64_t, std::shared_ptr<Handler>> handlers;
        std::uint64_t next = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace dorvo
