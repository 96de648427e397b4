// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ArgumentCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dorvo {
namespace {

// Checks which command line arguments acceptsArguments lets through, by running one parameterized
// test over a table that pairs an argument list with the verdict expected for the whole list.
struct ArgumentCase {
    std::vector<std::string> arguments;
    bool accepted;
};

class ArgumentCheckTest : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(ArgumentCheckTest, AcceptsOnlyProcessSerialNumbers) {
    const auto& c = GetParam();
    EXPECT_EQ(acceptsArguments(c.arguments), c.accepted);
}

// An empty list passes, and so does the bare prefix with nothing after its underscore. One refused
// argument refuses the list, whether it comes first or last. The prefix is case sensitive, and a
// trailing space, a hyphen, a letter or a stray byte after it is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArgumentCheckTest,
    ::testing::Values(ArgumentCase{{}, true}, ArgumentCase{{"-psn_0_1234567"}, true}, ArgumentCase{{"-psn_"}, true},
                      ArgumentCase{{"-psn_0", "-psn_1_2"}, true},
                      // Arabic-Indic digits, superscript two and Roman numeral twelve are numbers too.
                      ArgumentCase{{"-psn_\u0661\u0662"}, true}, ArgumentCase{{"-psn_\u00B2\u216B"}, true},
                      ArgumentCase{{"-psn_12x"}, false}, ArgumentCase{{"-psn"}, false},
                      ArgumentCase{{"-interval"}, false}, ArgumentCase{{"-psn_1", "x"}, false},
                      ArgumentCase{{"x", "-psn_1"}, false}, ArgumentCase{{""}, false},
                      ArgumentCase{{"-psn_1 "}, false}, ArgumentCase{{"-PSN_1"}, false},
                      ArgumentCase{{"-psn_1-2"}, false}, ArgumentCase{{"-psn_\xff"}, false},
                      ArgumentCase{{"-psn_\u00E9"}, false}));

} // namespace
} // namespace dorvo
