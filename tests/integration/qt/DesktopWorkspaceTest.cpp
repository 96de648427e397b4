// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/qt/DesktopWorkspace.h"

#include "platform/linux/x11/X11WindowList.h"
#include "support/TempHome.h"
#include "support/qt/PrivateBus.h"
#include "support/qt/X11TestTools.h"

#include <QProcess>
#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>

// Xlib's macros (None, Bool, ...) would break the headers above, so it comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace dorvo {
namespace {

namespace fs = std::filesystem;
using dorvo::testing::writeText;
using namespace std::chrono_literals;

// A tiny X client: one top-level window with the identity properties an application sets, mapped at once
// and destroyed with the object (on a connection of its own, as a separate program would have).
class XClient {
public:
    struct Identity {
        std::string instance;
        std::string className;
        std::string gtkApplicationId;
        long pid = 0;
    };

    // `mapFirst`: the window is mapped before any property is set (the properties follow at once).
    explicit XClient(const Identity& identity, bool mapFirst = false) : display_(XOpenDisplay(nullptr)) {
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 10, 10, 200, 100, 0, 0, 0);
        if (mapFirst) {
            XMapWindow(display_, window_);
            XSync(display_, False);
        }
        setIdentity(identity);
        XMapWindow(display_, window_);
        XFlush(display_);
    }
    ~XClient() {
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    Window window() const { return window_; }

    // Sets the given identity properties (empty ones are left alone).
    void setIdentity(const Identity& identity) {
        std::string instance = identity.instance;
        std::string className = identity.className;
        if (!instance.empty() || !className.empty()) {
            XClassHint hint{instance.data(), className.data()};
            XSetClassHint(display_, window_, &hint);
        }
        if (!identity.gtkApplicationId.empty()) {
            Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
            XChangeProperty(display_, window_, XInternAtom(display_, "_GTK_APPLICATION_ID", False), utf8, 8,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(identity.gtkApplicationId.data()),
                            static_cast<int>(identity.gtkApplicationId.size()));
        }
        if (identity.pid != 0) {
            XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(&identity.pid), 1);
        }
        XFlush(display_);
    }

private:
    Display* display_;
    Window window_;
};

// The window the window manager names on the root window (_NET_SUPPORTING_WM_CHECK), None without one. A
// manager that has exited may leave the property behind, naming a window that is gone.
Window supportingWmWindow() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return None;
    }
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                       &after, &data);
    Window window = (count == 1 && data != nullptr) ? *reinterpret_cast<Window*>(data) : None;
    XFree(data);
    XCloseDisplay(display);
    return window;
}

// Whether the window manager manages a new window now: a probe window is mapped and must show up in
// _NET_CLIENT_LIST within a second; it is destroyed again either way. A freshly started openbox sometimes never
// manages a window mapped while it is still starting (the window stays unmapped and unlisted, for the user
// as for us), so the tests begin once it manages one.
bool windowManagerManagesWindows() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return false;
    }
    Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    XMapWindow(display, probe);
    XSync(display, False);
    Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);
    auto listed = [&] {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(display, DefaultRootWindow(display), clientList, 0, 16384, False, XA_WINDOW, &type, &format,
                           &count, &after, &data);
        bool found = false;
        for (unsigned long i = 0; data != nullptr && format == 32 && i < count; ++i) {
            found = found || reinterpret_cast<Window*>(data)[i] == probe;
        }
        XFree(data);
        return found;
    };
    bool managed = testing::waitUntil(listed, std::chrono::seconds(1));
    XDestroyWindow(display, probe);
    XCloseDisplay(display);
    return managed;
}

// What the window manager shows on the root window, for failure messages.
std::string rootProperties() {
    QProcess xprop;
    xprop.start("xprop", {"-root", "_NET_CLIENT_LIST", "_NET_ACTIVE_WINDOW", "_NET_SUPPORTING_WM_CHECK"});
    xprop.waitForFinished(5000);
    return xprop.readAllStandardOutput().toStdString();
}

std::vector<std::string> describe(const std::vector<RunningApp>& apps) {
    std::vector<std::string> out;
    for (const auto& app : apps) {
        out.push_back(app.bundleID.value_or("(none)") + " " + app.name);
    }
    return out;
}

bool hasApp(const std::vector<RunningApp>& apps, const std::string& id) {
    return std::any_of(apps.begin(), apps.end(), [&](const RunningApp& app) { return app.bundleID == id; });
}

class DesktopWorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "these tests need the test script's X server";
        // A window manager of this test's own, replacing whatever runs (or seems to: an earlier one may have
        // left its property behind); it has taken the screen once it names a new check window.
        const Window before = supportingWmWindow();
        openbox_.setProgram("openbox");
        openbox_.setArguments({"--replace", "--sm-disable"});
        openbox_.start();
        ASSERT_TRUE(openbox_.waitForStarted(5000)) << "openbox did not start";
        ASSERT_TRUE(testing::waitUntil(
            [&] {
                Window now = supportingWmWindow();
                return now != None && now != before;
            },
            15s))
            << "openbox did not take the screen";
        ASSERT_TRUE(testing::waitUntil(windowManagerManagesWindows, 30s)) << "openbox manages no window";
        auto entry = [](const std::string& name, const std::string& extra) {
            return "[Desktop Entry]\nType=Application\nName=" + name + "\n" + extra;
        };
        const fs::path apps = temp_.path() / "applications";
        writeText(apps / "org.example.Gtk.desktop", entry("Gtk App", "Exec=gtkapp\n"));
        writeText(apps / "wmclassapp.desktop", entry("Class App", "Exec=/opt/c/run\nStartupWMClass=WeirdClass\n"));
        writeText(apps / "execapp.desktop", entry("Exec Tool", "Exec=/usr/bin/exectool %U\n"));
        writeText(apps / "org.example.Cgroup.desktop", entry("Cgroup App", "Exec=cgroupapp\n"));
        // A process table: one app process with a window, one without.
        writeText(temp_.path() / "proc/4243/cgroup", "0::/app.slice/app-gnome-org.example.Cgroup-4243.scope\n");
        writeText(temp_.path() / "proc/4244/cgroup", "0::/app.slice/app-gnome-org.example.Background-4244.scope\n");
        writeText(temp_.path() / "proc/4245/cgroup", "0::/system.slice/cron.service\n");
    }
    void TearDown() override {
        if (openbox_.state() != QProcess::NotRunning) {
            openbox_.terminate();
            if (!openbox_.waitForFinished(3000)) {
                openbox_.kill();
                openbox_.waitForFinished(3000);
            }
        }
    }

    std::vector<fs::path> folders() const { return {temp_.path() / "applications"}; }
    fs::path procRoot() const { return temp_.path() / "proc"; }

    testing::TempDir temp_;
    QProcess openbox_;
};

TEST_F(DesktopWorkspaceTest, RunningAndFrontmostAppsFollowTheWindows) {
    DesktopWorkspace workspace(std::make_unique<X11WindowList>(nullptr), folders(), procRoot());
    ASSERT_TRUE(workspace.watchingWindows());
    int changes = 0, launched = 0, terminated = 0, activated = 0;
    auto s1 = workspace.observeRunningApplications([&] { ++changes; });
    auto s2 = workspace.observe(WorkspaceEvent::DidLaunchApplication, [&] { ++launched; });
    auto s3 = workspace.observe(WorkspaceEvent::DidTerminateApplication, [&] { ++terminated; });
    auto s4 = workspace.observe(WorkspaceEvent::DidActivateApplication, [&] { ++activated; });

    // Before any window: the app processes of the process table, in process order.
    EXPECT_EQ(describe(workspace.runningApplications()),
              (std::vector<std::string>{"org.example.Cgroup Cgroup App", "org.example.Background "}));

    XClient gtk({.instance = "gtkapp", .className = "Gtkapp", .gtkApplicationId = "org.example.Gtk"});
    ASSERT_TRUE(testing::waitUntil([&] { return launched == 1; }))
        << "launches seen: " << launched << ", changes " << changes << "; openbox running "
        << (openbox_.state() == QProcess::Running) << "\n"
        << rootProperties();
    EXPECT_TRUE(hasApp(workspace.runningApplications(), "org.example.Gtk"));
    EXPECT_GE(changes, 1);
    // The window manager puts a new window in front.
    ASSERT_TRUE(testing::waitUntil([&] { return activated == 1; }));
    ASSERT_TRUE(workspace.frontmostApplication());
    EXPECT_EQ(workspace.frontmostApplication()->bundleID, "org.example.Gtk");
    EXPECT_EQ(workspace.frontmostApplication()->name, "Gtk App");

    XClient byClass({.instance = "weird", .className = "WeirdClass"});
    ASSERT_TRUE(testing::waitUntil([&] { return launched == 2; }));
    XClient byExec({.instance = "exectool", .className = "Exectool"});
    ASSERT_TRUE(testing::waitUntil([&] { return launched == 3; }));
    XClient byPid({.instance = "something", .className = "Something", .pid = 4243});
    XClient unknown({.instance = "mystery", .className = "Mystery"});
    ASSERT_TRUE(testing::waitUntil([&] { return launched == 4; }));
    EXPECT_EQ(
        describe(workspace.runningApplications()),
        (std::vector<std::string>{"org.example.Cgroup Cgroup App", "org.example.Background ", "org.example.Gtk Gtk App",
                                  "desktop.wmclassapp Class App", "desktop.execapp Exec Tool", "(none) Mystery"}));

    // The window manager put the last new window in front; that change may still be on its way, and would
    // otherwise be taken for the first activation below.
    ASSERT_TRUE(testing::waitUntil([&] {
        auto front = workspace.frontmostApplication();
        return front && front->name == "Mystery";
    }));
    // Activation by the window manager (as a click would), including a window known by its process only.
    for (auto [client, id] : {std::pair{&byClass, "desktop.wmclassapp"}, std::pair{&byPid, "org.example.Cgroup"},
                              std::pair{&gtk, "org.example.Gtk"}}) {
        int before = activated;
        ASSERT_EQ(QProcess::execute("xdotool", {"windowactivate", QString::number(client->window())}), 0);
        ASSERT_TRUE(testing::waitUntil([&] { return activated == before + 1; })) << id;
        ASSERT_TRUE(workspace.frontmostApplication()) << id;
        EXPECT_EQ(workspace.frontmostApplication()->bundleID, id);
    }

    // A second window of a running app is no new app, and closing it quits nothing.
    int changesBefore = changes;
    int activatedBefore = activated;
    {
        XClient second({.instance = "exectool", .className = "Exectool"});
        ASSERT_TRUE(testing::waitUntil([&] { return activated == activatedBefore + 1; }))
            << "the new window comes to the front";
        EXPECT_EQ(workspace.frontmostApplication()->bundleID, "desktop.execapp");
    }
    testing::waitUntil([] { return false; }, 300ms);
    EXPECT_EQ(launched, 4);
    EXPECT_EQ(terminated, 0);
    EXPECT_EQ(changes, changesBefore);
    EXPECT_TRUE(hasApp(workspace.runningApplications(), "desktop.execapp"));
}

TEST_F(DesktopWorkspaceTest, QuitIsToldWhenTheLastWindowCloses) {
    DesktopWorkspace workspace(std::make_unique<X11WindowList>(nullptr), folders(), procRoot());
    int launched = 0, terminated = 0, changes = 0;
    auto s1 = workspace.observe(WorkspaceEvent::DidLaunchApplication, [&] { ++launched; });
    auto s2 = workspace.observe(WorkspaceEvent::DidTerminateApplication, [&] { ++terminated; });
    auto s3 = workspace.observeRunningApplications([&] { ++changes; });
    auto exec = std::make_unique<XClient>(XClient::Identity{.instance = "exectool", .className = "Exectool"});
    ASSERT_TRUE(testing::waitUntil([&] { return launched == 1; }))
        << "launches seen: " << launched << "; openbox running " << (openbox_.state() == QProcess::Running) << "\n"
        << rootProperties() << ::testing::PrintToString(describe(workspace.runningApplications()));
    exec.reset();
    ASSERT_TRUE(testing::waitUntil([&] { return terminated == 1; }));
    EXPECT_FALSE(hasApp(workspace.runningApplications(), "desktop.execapp"));
    EXPECT_EQ(changes, 2);

    // An ended observation hears nothing more.
    s1.reset();
    XClient again({.instance = "exectool", .className = "Exectool"});
    ASSERT_TRUE(testing::waitUntil([&] { return changes == 3; }));
    EXPECT_EQ(launched, 1);
}

// A client may map its window first and name it a moment later (or rename it: a GTK app's application ID can
// follow its WM_CLASS). The workspace hears the window's own property changes; it does not wait for the rescan,
// which is slowed down here so that only the window's events can tell.
TEST_F(DesktopWorkspaceTest, AWindowNamedAfterMappingIsNamedCorrectly) {
    struct Case {
        const char* what;
        XClient::Identity atMap;
        XClient::Identity later;
        std::string named;   // how the app is listed in the end
        std::string unnamed; // how it was listed before (the process-table apps are listed throughout)
    };
    const std::vector<Case> cases{
        {"the class after mapping",
         {},
         {.instance = "exectool", .className = "Exectool"},
         "desktop.execapp Exec Tool",
         ""},
        {"the application ID after the class",
         {.instance = "gtkish", .className = "Gtkish"},
         {.gtkApplicationId = "org.example.Gtk"},
         "org.example.Gtk Gtk App",
         "(none) Gtkish"},
        {"the process after the class",
         {.instance = "p", .className = "P"},
         {.pid = 4243},
         "org.example.Cgroup Cgroup App",
         "(none) P"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DesktopWorkspace workspace(std::make_unique<X11WindowList>(nullptr), folders(), procRoot());
        workspace.setRescanIntervalForTesting(std::chrono::minutes(10));
        auto observation = workspace.observeRunningApplications([] {});
        XClient client(c.atMap, true);
        client.setIdentity(c.later);
        auto listed = [&](const std::string& entry) {
            auto apps = describe(workspace.runningApplications());
            return std::find(apps.begin(), apps.end(), entry) != apps.end();
        };
        EXPECT_TRUE(testing::waitUntil([&] { return listed(c.named) && (c.unnamed.empty() || !listed(c.unnamed)); }))
            << ::testing::PrintToString(describe(workspace.runningApplications()));
    }
}

// With no one observing, the workspace selects nothing on the server and runs no rescan: window traffic does
// not wake it, and each query reads the desktop afresh. Observing turns both on; ending it turns them off.
TEST_F(DesktopWorkspaceTest, NoOneObservingCostsNoWakeUps) {
    DesktopWorkspace workspace(std::make_unique<X11WindowList>(nullptr), folders(), procRoot());
    ASSERT_TRUE(workspace.watchingWindows());
    EXPECT_FALSE(workspace.rescanningForTesting());
    {
        XClient exec({.instance = "exectool", .className = "Exectool"});
        EXPECT_TRUE(testing::waitUntil([&] { return hasApp(workspace.runningApplications(), "desktop.execapp"); }));
        ASSERT_EQ(QProcess::execute("xdotool", {"windowactivate", QString::number(exec.window())}), 0);
        ASSERT_TRUE(testing::waitUntil([&] {
            auto front = workspace.frontmostApplication();
            return front && front->bundleID == "desktop.execapp";
        }));
    }
    testing::spinEventLoop(std::chrono::milliseconds(300));
    EXPECT_EQ(workspace.windowEventsReadForTesting(), 0);

    auto observation = workspace.observe(WorkspaceEvent::DidLaunchApplication, [] {});
    EXPECT_TRUE(workspace.rescanningForTesting());
    {
        XClient exec({.instance = "exectool", .className = "Exectool"});
        EXPECT_TRUE(testing::waitUntil([&] { return workspace.windowEventsReadForTesting() > 0; }));
    }
    observation.reset();
    EXPECT_FALSE(workspace.rescanningForTesting());
    testing::spinEventLoop(std::chrono::milliseconds(300));
    const int read = workspace.windowEventsReadForTesting();
    XClient gtk({.instance = "gtkapp", .className = "Gtkapp", .gtkApplicationId = "org.example.Gtk"});
    EXPECT_TRUE(testing::waitUntil([&] { return hasApp(workspace.runningApplications(), "org.example.Gtk"); }));
    testing::spinEventLoop(std::chrono::milliseconds(300));
    EXPECT_EQ(workspace.windowEventsReadForTesting(), read);
}

TEST_F(DesktopWorkspaceTest, InstalledAppsAreLocatedAndRead) {
    DesktopWorkspace workspace(std::make_unique<X11WindowList>(nullptr), folders(), procRoot());
    const fs::path apps = temp_.path() / "applications";
    EXPECT_EQ(workspace.installedApplications().size(), 4u);
    EXPECT_EQ(workspace.applicationPath("desktop.execapp"), (apps / "execapp.desktop").string());
    EXPECT_EQ(workspace.applicationPath("org.example.Gtk"), (apps / "org.example.Gtk.desktop").string());
    EXPECT_EQ(workspace.applicationPath("com.openai.chat"), std::nullopt);

    auto bundle = workspace.bundleAt((apps / "execapp.desktop").string());
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->bundleID, "desktop.execapp");
    EXPECT_EQ(bundle->displayName, "Exec Tool");
    // An entry outside the folders is identified by its file name.
    writeText(temp_.path() / "elsewhere/my_tool.desktop", "[Desktop Entry]\nType=Application\nName=Tool\n");
    bundle = workspace.bundleAt((temp_.path() / "elsewhere/my_tool.desktop").string());
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->bundleID, "desktop.my-tool");
    EXPECT_EQ(workspace.bundleAt("/Applications/ChatGPT.app"), std::nullopt);
    EXPECT_EQ(workspace.bundleAt((temp_.path() / "proc/4243/cgroup").string()), std::nullopt);
    EXPECT_FALSE(workspace.openApplication((temp_.path() / "proc/4243/cgroup").string()));
    EXPECT_FALSE(workspace.openURL("not a url"));

    // An app installed later is found once its folder changes.
    writeText(apps / "org.example.New.desktop", "[Desktop Entry]\nType=Application\nName=New\n");
    EXPECT_TRUE(testing::waitUntil([&] { return workspace.applicationPath("org.example.New").has_value(); }));
}

TEST_F(DesktopWorkspaceTest, WithoutAnXServerOnlyTheProcessTableCounts) {
    DesktopWorkspace workspace(std::make_unique<X11WindowList>(":4711"), folders(), procRoot());
    EXPECT_FALSE(workspace.watchingWindows());
    EXPECT_EQ(describe(workspace.runningApplications()),
              (std::vector<std::string>{"org.example.Cgroup Cgroup App", "org.example.Background "}));
    EXPECT_EQ(workspace.frontmostApplication(), std::nullopt);
}

} // namespace
} // namespace dorvo
