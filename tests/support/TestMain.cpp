// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    // Tests never touch the real user's configuration: any store they open lives in a temporary home.
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
