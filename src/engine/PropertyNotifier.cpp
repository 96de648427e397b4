/*
 * Keeps handlers in a shared state under increasing ids and calls them with a property's name. The
 * subscription's callback erases its handler by id and holds the state only weakly, so it may run
 * after the notifier is gone. A round looks up each id again before the call, which skips handlers
 * removed meanwhile and leaves new ones for the next round.
 */
#include "engine/PropertyNotifier.h"

#include <vector>

namespace dorvo {

std::unique_ptr<Subscription> PropertyNotifier::subscribe(Handler handler) {
    auto id = state_->next++;
    state_->handlers.emplace(id, std::make_shared<Handler>(std::move(handler)));
    std::weak_ptr<State> weak = state_;
    return std::make_unique<CallbackSubscription>([weak, id] {
        if (auto state = weak.lock()) {
            state->handlers.erase(id);
        }
    });
}

void PropertyNotifier::notify(std::string_view property) const {
    // Snapshot the ids so that handlers may change the set while we go through it.
    std::vector<std::uint64_t> ids;
    ids.reserve(state_->handlers.size());
    for (const auto& [id, handler] : state_->handlers) {
        ids.push_back(id);
    }
    // Keeps the handlers' container alive if a handler destroys this notifier.
    auto state = state_;
    for (auto id : ids) {
        auto found = state->handlers.find(id);
        if (found == state->handlers.end()) {
            continue;
        }
        // A second owner, so a handler that removes itself is not destroyed while it runs.
        auto handler = found->second;
        (*handler)(property);
    }
}

} // namespace dorvo
