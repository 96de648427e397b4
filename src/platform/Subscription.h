#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace dorvo {

// An observation that lasts as long as this object: destroying it removes the observer, after which the
// observed source never calls the handler again. Main thread only.
class Subscription {
public:
    virtual ~Subscription() = default;
    Subscription() = default;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
};

// A subscription that runs a cleanup block once, when it is destroyed.
class CallbackSubscription : public Subscription {
public:
    explicit CallbackSubscription(std::function<void()> onEnd) : onEnd_(std::move(onEnd)) {}
    ~CallbackSubscription() override {
        if (onEnd_) {
            onEnd_();
        }
    }

private:
    std::function<void()> onEnd_;
};

} // namespace dorvo
