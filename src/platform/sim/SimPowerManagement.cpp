// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/SimPowerManagement.h"

namespace dorvo {

// Simulates a service that grants, refuses, delays or withdraws power assertions. An assertion is
// entered in `live` when created and in `held` once granted, at once or through `answerPending`.
// `live` keeps raw pointers to objects the caller owns, so the destructor has to take its own
// entry out. Changes to the shared maps are made before observers are told, since a handler may
// call back or destroy the assertion.
class SimPowerManagement::Assertion : public PowerAssertion {
public:
    Assertion(std::weak_ptr<World> world, std::uint32_t number, AssertionType type, bool pending)
        : world_(std::move(world)), number_(number), type_(type), pending_(pending) {}
    ~Assertion() override {
        if (auto world = world_.lock()) {
            world->live.erase(number_);
            // Counts a release only if the number was still held; an assertion that is pending,
            // refused or already lost goes without being counted.
            if (world->held.erase(number_) != 0) {
                ++world->releaseCalls;
            }
        }
    }

    AssertionType type() const override { return type_; }
    bool pending() const override { return pending_; }
    std::unique_ptr<Subscription> observeAnswer(std::function<void(const std::string&)> handler) override {
        return answered_.subscribe(std::move(handler));
    }
    std::unique_ptr<Subscription> observeLost(std::function<void()> handler) override {
        return lost_.subscribe(std::move(handler));
    }

    std::uint32_t number() const { return number_; }
    void lose() const { lost_.notify(); }
    void answer(const std::string& refusal) {
        // Cleared first, so a handler that asks `pending` already sees the answer as given.
        pending_ = false;
        answered_.notify(refusal);
    }

private:
    std::weak_ptr<World> world_;
    std::uint32_t number_;
    AssertionType type_;
    bool pending_;
    Observers<const std::string&> answered_;
    Observers<> lost_;
};

AssertionOutcome SimPowerManagement::createAssertion(AssertionType type, std::string_view name) {
    ++createCalls_;
    // With answers held back a refusal has to wait for `answerPending`. A creation refused here is
    // counted but uses up no number.
    if (refuse_ && !holdAnswers_) {
        return {nullptr, kRefusal};
    }
    std::uint32_t number = next_++;
    auto assertion = std::make_unique<Assertion>(world_, number, type, holdAnswers_);
    if (holdAnswers_) {
        world_->pending.push_back(Waiting{number, type, std::string(name)});
    } else {
        world_->held.emplace(number, Held{type, std::string(name)});
    }
    world_->live.emplace(number, assertion.get());
    return {std::move(assertion), {}};
}

bool SimPowerManagement::answerPending(bool grant) {
    if (world_->pending.empty()) {
        return false;
    }
    Waiting waiting = std::move(world_->pending.front());
    world_->pending.pop_front();
    // The refusal setting is read when the answer is given, so it overrides a grant even for a
    // creation made before it was set.
    grant = grant && !refuse_;
    auto found = world_->live.find(waiting.number);
    if (found == world_->live.end()) {
        // Nobody waits for this answer any more: a grant is given back as soon as it comes.
        if (grant) {
            ++world_->lateGrantsGivenBack;
        }
        return true;
    }
    if (grant) {
        world_->held.emplace(waiting.number, Held{waiting.type, waiting.name});
    }
    // The observers may destroy the assertion while they are told.
    found->second->answer(grant ? std::string() : std::string(kRefusal));
    return true;
}

bool SimPowerManagement::loseAssertion(std::uint32_t id) {
    // Taken out of `held` before the observers run, so destroying the assertion from a handler
    // does not count as a release.
    if (world_->held.erase(id) == 0) {
        return false;
    }
    auto found = world_->live.find(id);
    if (found != world_->live.end()) {
        // The observers may destroy the assertion while they are told.
        found->second->lose();
    }
    return true;
}

std::optional<std::uint32_t> SimPowerManagement::numberOf(const PowerAssertion* assertion) const {
    for (const auto& [number, live] : world_->live) {
        // A pending or refused assertion is in `live` but not in `held`, and so has no number to
        // report.
        if (live == assertion && world_->held.count(number) != 0) {
            return number;
        }
    }
    return std::nullopt;
}

} // namespace dorvo
