#pragma once

#include "platform/PowerManagement.h"

#include <map>
#include <memory>
#include <string>

namespace dorvo {

// A recording inhibitor: hands out identifiers 1, 2, 3, ..., keeps what is held, and can be told to refuse or to
// lose a hold as a restarted service would.
class SimPowerManagement : public PowerManagement {
public:
    struct Held {
        AssertionType type;
        std::string name;
    };

    std::optional<std::uint32_t> createAssertion(AssertionType type, std::string_view name) override {
        ++createCalls_;
        if (refuse_) {
            return std::nullopt;
        }
        std::uint32_t id = next_++;
        held_.emplace(id, Held{type, std::string(name)});
        return id;
    }
    void releaseAssertion(std::uint32_t id) override {
        ++releaseCalls_;
        held_.erase(id);
    }
    std::unique_ptr<Subscription> observeLost(std::function<void(std::uint32_t id)> handler) override {
        int key = nextObserver_++;
        observers_->emplace(key, std::move(handler));
        return std::make_unique<CallbackSubscription>([weak = std::weak_ptr<Observers>(observers_), key] {
            if (auto observers = weak.lock()) {
                observers->erase(key);
            }
        });
    }

    // Refuses every creation while set.
    void setRefuse(bool refuse) { refuse_ = refuse; }
    // Drops assertion `id` as a service that went away would, and tells the observers. False when not held.
    bool loseAssertion(std::uint32_t id) {
        if (held_.erase(id) == 0) {
            return false;
        }
        // A copy: an observer may subscribe or unsubscribe while being told.
        Observers observers = *observers_;
        for (auto& [key, handler] : observers) {
            handler(id);
        }
        return true;
    }
    // The assertions held now, by identifier.
    const std::map<std::uint32_t, Held>& held() const { return held_; }
    int createCalls() const { return createCalls_; }
    int releaseCalls() const { return releaseCalls_; }

private:
    using Observers = std::map<int, std::function<void(std::uint32_t)>>;

    std::map<std::uint32_t, Held> held_;
    std::uint32_t next_ = 1;
    bool refuse_ = false;
    int createCalls_ = 0;
    int releaseCalls_ = 0;
    std::shared_ptr<Observers> observers_ = std::make_shared<Observers>();
    int nextObserver_ = 0;
};

} // namespace dorvo
