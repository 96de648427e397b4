// SPDX-License-Identifier: GPL-3.0-or-later
// The real program on a desktop without a tray, under a window manager: the panel's window is all the user has
// of Dorvo. Escape or the title bar's close button used to hide it, leaving Dorvo running unseen (a shift and
// its inhibitor included) until a relaunch; now they minimise it, so it stays in the window list, and a second
// launch hands over to the running Dorvo, which brings the window back.
#include "support/TempHome.h"
#include "support/qt/OwnXServer.h"
#include "support/qt/PrivateBus.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// After gtest: Xlib defines None and Bool as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace dorvo {
namespace {

using namespace std::chrono_literals;
using testing::waitUntil;

// A window asked about may be gone by then (a Qt window remade, say): its errors are no failure of the test.
int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

class NoTrayWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An X server of the test's own: the window manager must not manage the other tests' windows.
        ASSERT_TRUE(server_.start()) << server_.failure();
        displayName_ = server_.display().toStdString();
        ASSERT_TRUE(waitUntil([&] { return (display_ = XOpenDisplay(displayName_.c_str())) != nullptr; }, 15s));
        previousHandler_ = XSetErrorHandler(&ignoreErrors);

        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert("DISPLAY", QString::fromStdString(displayName_));
        environment_.insert("HOME", QString::fromStdString(home_.path().string()));
        environment_.insert("XDG_CONFIG_HOME", QString::fromStdString((home_.path() / "config").string()));
        environment_.insert("XDG_DATA_HOME", QString::fromStdString((home_.path() / "data").string()));
        environment_.insert("DBUS_SESSION_BUS_ADDRESS", bus_.address());
        environment_.insert("DBUS_SYSTEM_BUS_ADDRESS", bus_.address());
        environment_.insert("QT_QPA_PLATFORM", "xcb");
        // No first-launch suggestion in front of the panel.
        testing::writeText(home_.path() / "config/dorvo/defaults.json",
                           "{\"startupTipDismissed\":{\"type\":\"bool\",\"value\":true}}\n");

        openbox_.setProcessEnvironment(environment_);
        openbox_.setProgram(QStringLiteral("openbox"));
        openbox_.setArguments({"--sm-disable"});
        openbox_.start();
        ASSERT_TRUE(openbox_.waitForStarted(5000));
        ASSERT_TRUE(waitUntil([&] { return rootWindows("_NET_SUPPORTING_WM_CHECK").size() == 1; }, 15s))
            << "openbox did not take the screen";
    }

    void TearDown() override {
        // Let go of the server before it ends: Xlib ends the process when a connection breaks.
        if (display_ != nullptr) {
            XCloseDisplay(display_);
            display_ = nullptr;
            XSetErrorHandler(previousHandler_);
        }
        for (QProcess* process : {&dorvo_, &openbox_, &server_.process()}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(10000)) {
                    process->kill();
                    process->waitForFinished(5000);
                }
            }
        }
    }

    // The windows a root window property lists (_NET_CLIENT_LIST: the window list of taskbars and pagers).
    std::vector<Window> rootWindows(const char* property) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(display_, DefaultRootWindow(display_), XInternAtom(display_, property, False), 0, 16384,
                           False, XA_WINDOW, &type, &format, &count, &after, &data);
        std::vector<Window> windows;
        for (unsigned long i = 0; data != nullptr && format == 32 && i < count; ++i) {
            windows.push_back(reinterpret_cast<Window*>(data)[i]);
        }
        XFree(data);
        return windows;
    }

    bool listed(Window window) {
        auto list = rootWindows("_NET_CLIENT_LIST");
        return std::find(list.begin(), list.end(), window) != list.end();
    }

    // The window's ICCCM state as the window manager set it: NormalState (1), IconicState (3), or
    // WithdrawnState (0) when it has none.
    long wmState(Window window) {
        Atom wmStateAtom = XInternAtom(display_, "WM_STATE", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(display_, window, wmStateAtom, 0, 2, False, wmStateAtom, &type, &format, &count, &after,
                           &data);
        long state = (data != nullptr && format == 32 && count >= 1) ? reinterpret_cast<long*>(data)[0] : 0;
        XFree(data);
        return state;
    }

    // Dorvo's panel window: the managed window titled "Dorvo".
    Window panelWindow() {
        for (Window window : rootWindows("_NET_CLIENT_LIST")) {
            char* name = nullptr;
            bool match = XFetchName(display_, window, &name) != 0 && name != nullptr && std::string(name) == "Dorvo";
            XFree(name);
            if (match) {
                return window;
            }
        }
        return None;
    }

    bool xdotool(const QStringList& arguments) {
        QProcess tool;
        tool.setProcessEnvironment(environment_);
        tool.start(QStringLiteral("xdotool"), arguments);
        return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    }

    // What a title bar's close button, a taskbar's "Close" or a pager asks for: the window manager then sends
    // the window WM_DELETE_WINDOW.
    void requestClose(Window window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display_, "_NET_CLOSE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = CurrentTime;
        event.xclient.data.l[1] = 2; // from a pager or taskbar, acting for the user
        XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
        XFlush(display_);
    }

    std::string dorvoErrors() { return dorvo_.readAllStandardError().toStdString(); }

    testing::TempDir home_;
    testing::PrivateBus bus_;
    testing::OwnXServer server_;
    QProcess openbox_;
    QProcess dorvo_;
    std::string displayName_;
    Display* display_ = nullptr;
    XErrorHandler previousHandler_ = nullptr;
    QProcessEnvironment environment_;
};

TEST_F(NoTrayWindowTest, ClosingThePanelsWindowMinimisesItAndASecondLaunchBringsItBack) {
    dorvo_.setProcessEnvironment(environment_);
    dorvo_.setProgram(QStringLiteral(DORVO_PROGRAM));
    dorvo_.start();
    ASSERT_TRUE(dorvo_.waitForStarted(5000));
    // No watcher on the bus, no XEmbed tray: after his wait for a tray the panel comes up in a window.
    Window panel = None;
    ASSERT_TRUE(waitUntil([&] { return (panel = panelWindow()) != None && wmState(panel) == NormalState; }, 60s))
        << dorvoErrors();

    struct Way {
        const char* name;
        std::function<void()> close;
    };
    const std::vector<Way> ways = {
        {"Escape",
         [&] {
             ASSERT_TRUE(xdotool({"windowactivate", "--sync", QString::number(panel), "key", "Escape"}));
         }},
        {"the close button", [&] { requestClose(panel); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        way.close();
        ASSERT_TRUE(waitUntil([&] { return wmState(panel) == IconicState; }, 15s))
            << "the window was not minimised; listed: " << listed(panel) << ", state " << wmState(panel);
        EXPECT_TRUE(listed(panel)) << "a minimised window stays in the window list";
        EXPECT_EQ(dorvo_.state(), QProcess::Running);

        // A second launch hands over to the running Dorvo and ends; his window comes back.
        QProcess second;
        second.setProcessEnvironment(environment_);
        second.setProgram(QStringLiteral(DORVO_PROGRAM));
        second.start();
        ASSERT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, 60s));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
        EXPECT_TRUE(waitUntil([&] { return wmState(panel) == NormalState; }, 15s))
            << "the window was not brought back; state " << wmState(panel);
        EXPECT_TRUE(listed(panel));
        EXPECT_EQ(panelWindow(), panel) << "the same window, not a second Dorvo's";
        ASSERT_EQ(dorvo_.state(), QProcess::Running) << dorvoErrors();
    }
}

} // namespace
} // namespace dorvo
