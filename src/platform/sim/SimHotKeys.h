#pragma once

#include "platform/HotKeys.h"
#include "platform/Subscription.h"

#include <set>
#include <utility>
#include <vector>

namespace dorvo {

// A scripted hot-key service. Combinations can be marked as taken by another application (registration is
// refused) and can be pressed; a press reaches the installed handlers only when this application has that
// combination registered.
class SimHotKeys : public HotKeys {
public:
    struct Registration {
        std::uint32_t keyCode;
        std::uint32_t modifiers;
        std::uint32_t signature;
        std::uint32_t id;
    };

    std::unique_ptr<Subscription> installHandler(std::function<void()> pressed) override {
        return handlers_.subscribe(std::move(pressed));
    }
    std::unique_ptr<Subscription> registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                 std::uint32_t signature, std::uint32_t id) override;

    bool available() const override { return available_; }
    // A session that offers no global hot key at all: every registration is refused.
    void setAvailable(bool available) { available_ = available; }
    bool needsAgreement() const override { return needsAgreement_; }
    void agree() override { needsAgreement_ = false; }
    // A session whose hot key waits for the user's yes: registrations are refused until agree().
    void setNeedsAgreement(bool needed) { needsAgreement_ = needed; }
    // Another application holds (or releases) the combination.
    void setTaken(std::uint32_t keyCode, std::uint32_t modifiers, bool taken);
    // The user presses the combination; true when it reached this application's handlers.
    bool press(std::uint32_t keyCode, std::uint32_t modifiers);

    // The combinations registered now, in registration order.
    std::vector<Registration> registrations() const;
    bool isRegistered(std::uint32_t keyCode, std::uint32_t modifiers) const;
    int handlerCount() const { return static_cast<int>(handlers_.count()); }
    int registerCalls() const { return registerCalls_; }

private:
    struct State {
        std::vector<std::pair<std::uint64_t, Registration>> registered;
        std::uint64_t next = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::set<std::pair<std::uint32_t, std::uint32_t>> taken_;
    Observers<> handlers_;
    int registerCalls_ = 0;
    bool available_ = true;
    bool needsAgreement_ = false;
};

} // namespace dorvo
