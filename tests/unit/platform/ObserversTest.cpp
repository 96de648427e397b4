// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Subscription.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace dorvo {
namespace {

// An observer that subscribes another one during a round must not see it called in that round (a list that is
// walked while it grows would call it, or walk freed memory); both hear every later round with its value.
TEST(ObserversTest, AnObserverAddedDuringARoundIsCalledFromTheNextRound) {
    Observers<int, const std::string&> observers;
    std::vector<std::string> heard;
    std::unique_ptr<Subscription> added;
    auto first = observers.subscribe([&](int value, const std::string& text) {
        heard.push_back("first " + std::to_string(value) + " " + text);
        if (!added) {
            added = observers.subscribe([&](int value, const std::string& text) {
                heard.push_back("added " + std::to_string(value) + " " + text);
            });
        }
    });
    observers.notify(1, "one");
    EXPECT_EQ(heard, (std::vector<std::string>{"first 1 one"}));
    observers.notify(2, "two");
    EXPECT_EQ(heard, (std::vector<std::string>{"first 1 one", "first 2 two", "added 2 two"}));
    EXPECT_EQ(observers.count(), 2u);
}

// The last observer may destroy the source itself while it is told (a view closing its model).
TEST(ObserversTest, TheSourceMayBeDestroyedDuringARound) {
    auto observers = std::make_unique<Observers<>>();
    int later = 0;
    auto first = observers->subscribe([&] { observers.reset(); });
    auto second = observers->subscribe([&] { ++later; });
    observers->notify();
    EXPECT_EQ(observers, nullptr);
    EXPECT_EQ(later, 1); // the round that began runs to its end: the second observer had not ended its observation
}

} // namespace
} // namespace dorvo
