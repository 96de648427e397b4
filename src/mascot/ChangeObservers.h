#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace dorvo {

// Keeps an observation alive; destroying or resetting it ends the observation. It may outlive what it observes.
class ObserverToken {
public:
    ObserverToken() = default;
    explicit ObserverToken(std::function<void()> end) : end_(std::move(end)) {}
    ObserverToken(ObserverToken&& other) noexcept : end_(std::exchange(other.end_, nullptr)) {}
    ObserverToken& operator=(ObserverToken&& other) noexcept;
    ObserverToken(const ObserverToken&) = delete;
    ObserverToken& operator=(const ObserverToken&) = delete;
    ~ObserverToken() { reset(); }

    void reset();
    explicit operator bool() const { return static_cast<bool>(end_); }

private:
    std::function<void()> end_;
};

// Calls every observer after a change. Observers may start or end observations from inside a call; one ended
// during a round is not called later in that round. Main thread only.
class ChangeObservers {
public:
    ChangeObservers() : state_(std::make_shared<State>()) {}

    ObserverToken subscribe(std::function<void()> observer);
    void notify() const;
    std::size_t count() const { return state_->observers.size(); }

private:
    struct State {
        std::map<std::uint64_t, std::shared_ptr<std::function<void()>>> observers;
        std::uint64_t next = 0;
    };
    std::shared_ptr<State> state_;
};

} // namespace dorvo
