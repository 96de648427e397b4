/*
 * Keeps handlers in a map under growing ids, so walking the map gives the order of adding. The
 * subscription from add() erases its id through a weak reference, and notify() looks up each id of
 * a snapshot again before calling.
 */
#include "platform/sim/SimObservers.h"

#include <vector>

namespace dorvo {

std::unique_ptr<Subscription> SimObservers::add(std::function<void()> handler) {
    std::uint64_t id = state_->next++;
    state_->handlers.emplace(id, std::move(handler));
    std::weak_ptr<State> weak = state_;
    return std::make_unique<CallbackSubscription>([weak, id] {
        if (auto state = weak.lock()) {
            state->handlers.erase(id);
        }
    });
}

void SimObservers::notify() {
    // Keeps the map alive should a handler destroy this object.
    std::shared_ptr<State> state = state_;
    std::vector<std::uint64_t> ids;
    ids.reserve(state->handlers.size());
    for (const auto& entry : state->handlers) {
        ids.push_back(entry.first);
    }
    for (std::uint64_t id : ids) {
        auto found = state->handlers.find(id);
        if (found == state->handlers.end()) {
            continue;
        }
        // A copy, so the handler may remove itself while it runs.
        std::function<void()> handler = found->second;
        if (handler) {
            handler();
        }
    }
}

} // namespace dorvo
