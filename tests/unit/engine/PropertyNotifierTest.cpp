// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/PropertyNotifier.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace dorvo {
namespace {

std::string name(ObservableProperty property) {
    return property == ObservableProperty::Running ? "running" : "another property";
}

TEST(PropertyNotifierTest, SubscribersMayLeaveDuringARoundAndOutliveTheNotifier) {
    std::vector<std::string> heard;
    std::unique_ptr<Subscription> second;
    auto notifier = std::make_unique<PropertyNotifier>();
    auto first = notifier->subscribe([&](ObservableProperty property) {
        heard.push_back("first " + name(property));
        second.reset(); // the second subscriber is not called in this round
    });
    second = notifier->subscribe([&](ObservableProperty property) { heard.push_back("second " + name(property)); });
    notifier->notify(ObservableProperty::Running);
    EXPECT_EQ(heard, std::vector<std::string>{"first running"});
    EXPECT_EQ(notifier->count(), 1u);
    notifier.reset();
    first.reset(); // ending a subscription after the notifier is gone is harmless
}

} // namespace
} // namespace dorvo
