// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/PowerManagement.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace dorvo {

// A recording inhibitor: numbers its assertions 1, 2, 3, ..., keeps what is held, and can be told to refuse or to
// lose a hold as a restarted service would. It answers at once unless told to hold its answers back: then it hands
// out pending assertions and answers each when the test says so, as a slow desktop service would. Its assertions
// may outlive it (they then release nothing).
class SimPowerManagement : public PowerManagement {
public:
    struct Held {
        AssertionType type;
        std::string name;
    };
    static constexpr const char* kRefusal = "the simulated system refuses every assertion";

    AssertionOutcome createAssertion(AssertionType type, std::string_view name) override;

    // Refuses every creation while set (with answers held back: refuses each when it is answered).
    void setRefuse(bool refuse) { refuse_ = refuse; }
    // While set, creations are answered only by answerPending.
    void setHoldAnswers(bool hold) { holdAnswers_ = hold; }
    // Answers the oldest creation still unanswered: held, or refused when `grant` is false. A grant for an
    // assertion destroyed meanwhile is given back at once (counted by lateGrantsGivenBack). False when none waits.
    bool answerPending(bool grant = true);
    // How many creations wait for their answer.
    std::size_t pendingCount() const { return world_->pending.size(); }
    // Drops assertion `id` as a service that went away would, and tells its observers. False when not held.
    bool loseAssertion(std::uint32_t id);
    // The assertions held now, by number.
    const std::map<std::uint32_t, Held>& held() const { return world_->held; }
    // The number of an assertion handed out here that is still held; absent otherwise.
    std::optional<std::uint32_t> numberOf(const PowerAssertion* assertion) const;
    int createCalls() const { return createCalls_; }
    // How many held assertions were released by destroying them.
    int releaseCalls() const { return world_->releaseCalls; }
    // How many grants came for assertions destroyed while they were pending, and were given back.
    int lateGrantsGivenBack() const { return world_->lateGrantsGivenBack; }

private:
    class Assertion;
    struct Waiting {
        std::uint32_t number;
        AssertionType type;
        std::string name;
    };
    // What the assertions handed out share with the inhibitor; they hold it weakly.
    struct World {
        std::map<std::uint32_t, Held> held;
        std::map<std::uint32_t, Assertion*> live;
        std::deque<Waiting> pending;
        int releaseCalls = 0;
        int lateGrantsGivenBack = 0;
    };

    std::shared_ptr<World> world_ = std::make_shared<World>();
    std::uint32_t next_ = 1;
    bool refuse_ = false;
    bool holdAnswers_ = false;
    int createCalls_ = 0;
};

} // namespace dorvo
