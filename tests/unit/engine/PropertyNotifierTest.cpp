#include "engine/PropertyNotifier.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace dorvo {
namespace {

TEST(PropertyNotifierTest, SubscribersMayLeaveDuringARoundAndOutliveTheNotifier) {
    std::vector<std::string> heard;
    std::unique_ptr<Subscription> second;
    auto notifier = std::make_unique<PropertyNotifier>();
    auto first = notifier->subscribe([&](std::string_view property) {
        heard.push_back("first " + std::string(property));
        second.reset(); // the second subscriber is not called in this round
    });
    second =
        notifier->subscribe([&](std::string_view property) { heard.push_back("second " + std::string(property)); });
    notifier->notify("running");
    EXPECT_EQ(heard, std::vector<std::string>{"first running"});
    EXPECT_EQ(notifier->subscriberCount(), 1u);
    notifier.reset();
    first.reset(); // ending a subscription after the notifier is gone is harmless
}

} // namespace
} // namespace dorvo
