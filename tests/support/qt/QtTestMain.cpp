#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

// The entry point of the suites that need Qt: one QApplication for the whole run, on the test script's
// virtual X server ($DISPLAY), or offscreen where there is no display.
int main(int argc, char** argv) {
    if (std::getenv("DISPLAY") == nullptr && std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
