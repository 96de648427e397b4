#include "platform/sim/SimHotKeys.h"

#include <algorithm>

namespace dorvo {

std::unique_ptr<Subscription> SimHotKeys::registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                         std::uint32_t signature, std::uint32_t id) {
    ++registerCalls_;
    if (!available_ || needsAgreement_ || taken_.count({keyCode, modifiers}) != 0 || isRegistered(keyCode, modifiers)) {
        return nullptr;
    }
    std::uint64_t token = state_->next++;
    state_->registered.emplace_back(token, Registration{keyCode, modifiers, signature, id});
    std::weak_ptr<State> weak = state_;
    return std::make_unique<CallbackSubscription>([weak, token] {
        if (auto state = weak.lock()) {
            std::erase_if(state->registered, [token](const auto& entry) { return entry.first == token; });
        }
    });
}

void SimHotKeys::setTaken(std::uint32_t keyCode, std::uint32_t modifiers, bool taken) {
    if (taken) {
        taken_.insert({keyCode, modifiers});
    } else {
        taken_.erase({keyCode, modifiers});
    }
}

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
