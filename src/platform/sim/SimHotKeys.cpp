// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/SimHotKeys.h"

#include <algorithm>

namespace dorvo {

// A combination this application already holds is refused as well, whatever its signature or id,
// so `registered` has at most one entry per combination.
bool SimHotKeys::refuses(std::uint32_t keyCode, std::uint32_t modifiers) const {
    return !available_ || needsAgreement_ || taken_.count({keyCode, modifiers}) != 0 ||
           isRegistered(keyCode, modifiers);
}

// The handle refers to the lists weakly, so it may outlive this object and then does nothing. It
// looks in both lists because a request keeps its token when it moves from waiting to registered.
std::unique_ptr<Subscription> SimHotKeys::holding(std::uint64_t token) {
    std::weak_ptr<State> weak = state_;
    return std::make_unique<CallbackSubscription>([weak, token] {
        if (auto state = weak.lock()) {
            std::erase_if(state->registered, [token](const auto& entry) { return entry.first == token; });
            std::erase_if(state->waiting, [token](const Waiting& entry) { return entry.token == token; });
        }
    });
}

std::unique_ptr<Subscription> SimHotKeys::registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                         std::uint32_t signature, std::uint32_t id) {
    ++registerCalls_;
    if (refuses(keyCode, modifiers)) {
        return nullptr;
    }
    std::uint64_t token = state_->next++;
    state_->registered.emplace_back(token, Registration{keyCode, modifiers, signature, id});
    return holding(token);
}

std::unique_ptr<Subscription> SimHotKeys::requestHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                        std::uint32_t signature, std::uint32_t id,
                                                        std::function<void(bool)> verdict) {
    // Only the delayed path is handled here. It does not call refuses(): two requests for the same
    // combination may both wait, and when they are answered the first gets it and the second is
    // refused.
    if (!answersLater_) {
        return HotKeys::requestHotKey(keyCode, modifiers, signature, id, std::move(verdict));
    }
    ++registerCalls_;
    std::uint64_t token = state_->next++;
    state_->waiting.push_back(Waiting{token, Registration{keyCode, modifiers, signature, id}, std::move(verdict)});
    return holding(token);
}

void SimHotKeys::answerRequests() {
    // A verdict may register again or drop a registration: each request is taken off the list before it is
    // answered.
    while (!state_->waiting.empty()) {
        Waiting request = std::move(state_->waiting.front());
        state_->waiting.erase(state_->waiting.begin());
        const bool registered = !refuses(request.registration.keyCode, request.registration.modifiers);
        if (registered) {
            // Entered before the verdict runs, so the verdict already sees the combination as
            // registered, and dropping the handle inside it removes this entry.
            state_->registered.emplace_back(request.token, request.registration);
        }
        request.verdict(registered);
    }
}

// Affects later registrations and answers only: a combination already registered here stays
// registered and can still be pressed.
void SimHotKeys::setTaken(std::uint32_t keyCode, std::uint32_t modifiers, bool taken) {
    if (taken) {
        taken_.insert({keyCode, modifiers});
    } else {
        taken_.erase({keyCode, modifiers});
    }
}

// Only the registration counts here: a key registered before setAvailable(false) still reaches the
// handlers. They get no argument telling which combination was pressed.
bool SimHotKeys::press(std::uint32_t keyCode, std::uint32_t modifiers) {
    if (!isRegistered(keyCode, modifiers)) {
        return false;
    }
    handlers_.notify();
    return true;
}

std::vector<SimHotKeys::Registration> SimHotKeys::registrations() const {
    std::vector<Registration> result;
    for (const auto& entry : state_->registered) {
        result.push_back(entry.second);
    }
    return result;
}

bool SimHotKeys::isRegistered(std::uint32_t keyCode, std::uint32_t modifiers) const {
    return std::any_of(state_->registered.begin(), state_->registered.end(), [&](const auto& entry) {
        return entry.second.keyCode == keyCode && entry.second.modifiers == modifiers;
    });
}

} // namespace dorvo
