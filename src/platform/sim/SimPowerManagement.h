// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/PowerManagement.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace dorvo {

// A recording inhibitor: numbers its assertions 1, 2, 3, ..., keeps what is held, and can be told to refuse or to
// lose a hold as a restarted service would. Its assertions may outlive it (they then release nothing).
class SimPowerManagement : public PowerManagement {
public:
    struct Held {
        AssertionType type;
        std::string name;
    };
    static constexpr const char* kRefusal = "the simulated system refuses every assertion";

    AssertionOutcome createAssertion(AssertionType type, std::string_view name) override;

    // Refuses every creation while set.
    void setRefuse(bool refuse) { refuse_ = refuse; }
    // Drops assertion `id` as a service that went away would, and tells its observers. False when not held.
    bool loseAssertion(std::uint32_t id);
    // The assertions held now, by number.
    const std::map<std::uint32_t, Held>& held() const { return world_->held; }
    // The number of an assertion handed out here that is still held; absent otherwise.
    std::optional<std::uint32_t> numberOf(const PowerAssertion* assertion) const;
    int createCalls() const { return createCalls_; }
    // How many held assertions were released by destroying them.
    int releaseCalls() const { return world_->releaseCalls; }

private:
    class Assertion;
    // What the assertions handed out share with the inhibitor; they hold it weakly.
    struct World {
        std::map<std::uint32_t, Held> held;
        std::map<std::uint32_t, Assertion*> live;
        int releaseCalls = 0;
    };

    std::shared_ptr<World> world_ = std::make_shared<World>();
    std::uint32_t next_ = 1;
    bool refuse_ = false;
    int createCalls_ = 0;
};

} // namespace dorvo
