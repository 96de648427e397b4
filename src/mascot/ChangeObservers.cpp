/*
 * Lets callers watch for changes and stop watching through a move-only token. `subscribe` stores
 * the observer under a fresh id and returns a token that erases that id, reaching the state weakly
 * so that it does nothing once the owner is gone. `notify` works from a copy of the map, so
 * observers added during a round wait for the next.
 */
#include "mascot/ChangeObservers.h"

#include <vector>

namespace dorvo {

ObserverToken& ObserverToken::operator=(ObserverToken&& other) noexcept {
    if (this != &other) {
        // Ends the observation held so far before taking over the other one.
        reset();
        end_ = std::exchange(other.end_, nullptr);
    }
    return *this;
}

void ObserverToken::reset() {
    if (end_) {
        // Emptied before the call, so a nested `reset` finds nothing and the callback runs once.
        auto end = std::exchange(end_, nullptr);
        end();
    }
}

ObserverToken ChangeObservers::subscribe(std::function<void()> observer) {
    const std::uint64_t id = state_->next++;
    state_->observers.emplace(id, std::make_shared<std::function<void()>>(std::move(observer)));
    return ObserverToken([weak = std::weak_ptr<State>(state_), id] {
        if (auto state = weak.lock()) {
            state->observers.erase(id);
        }
    });
}

void ChangeObservers::notify() const {
    // Hold the state and a snapshot so that observers may end observations (or the owner) during the round.
    const std::shared_ptr<State> state = state_;
    // The copied pointers also keep an observer alive while it runs, even if it ends its own
    // observation.
    std::vector<std::pair<std::uint64_t, std::shared_ptr<std::function<void()>>>> round(state->observers.begin(),
                                                                                        state->observers.end());
    for (const auto& [id, observer] : round) {
        if (state->observers.count(id) != 0) {
            (*observer)();
        }
    }
}

} // namespace dorvo
