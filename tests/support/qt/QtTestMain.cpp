// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/qt/OwnXServer.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A virtual X server for this process alone, for the suites whose tests would otherwise take turns on the
// test script's one server (a test that watches the pointer for half a minute, say): it picks a free display
// itself and says which once it accepts connections. Empty (no pid) when it could not be started.
struct OwnXServer {
    pid_t pid = -1;
    int number = -1;

    bool start() {
        int announce[2];
        if (pipe(announce) != 0) {
            return false;
        }
        pid = fork();
        if (pid == 0) {
            close(announce[0]);
            const std::string fd = std::to_string(announce[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "+extension", "XTEST",
                   "+extension", "RANDR", "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(announce[1]);
        std::string display;
        pollfd ready{announce[0], POLLIN, 0};
        char c = 0;
        while (pid > 0 && poll(&ready, 1, 30000) == 1 && read(announce[0], &c, 1) == 1 && c != '\n') {
            display += c;
        }
        close(announce[0]);
        if (display.empty()) {
            std::fputs("the test's own X server did not start (is Xvfb installed?)\n", stderr);
            stop();
            return false;
        }
        setenv("DISPLAY", (":" + display).c_str(), 1);
        number = static_cast<int>(std::strtol(display.c_str(), nullptr, 10));
        dorvo::testing::lockXDisplay(number, pid);
        return true;
    }

    void stop() {
        if (number >= 0) {
            dorvo::testing::unlockXDisplay(number, pid);
            number = -1;
        }
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
};

} // namespace

// The entry point of the suites that need Qt: one QApplication for the whole run, on the test script's
// virtual X server ($DISPLAY), on one of the process's own when DORVO_TEST_OWN_X_SERVER is set, or offscreen
// where there is no display.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    OwnXServer own;
    if (std::getenv("DORVO_TEST_OWN_X_SERVER") != nullptr && !own.start()) {
        return 1;
    }
    if (std::getenv("DISPLAY") == nullptr && std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    int status = 0;
    {
        QApplication app(argc, argv);
        status = RUN_ALL_TESTS();
    }
    own.stop();
    return status;
}
