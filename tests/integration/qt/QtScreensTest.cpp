// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/qt/QtScreens.h"

#include "platform/linux/x11/RandrMonitors.h"
#include "support/qt/PrivateBus.h"
#include "support/qt/X11TestTools.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>

namespace dorvo {
namespace {

using testing::runTool;
using testing::waitUntil;

// RandR monitors the test adds to the X server; removed again when the test ends, however it ends.
class Monitors {
public:
    // The destructor deletes only the names still listed here. It ignores what xrandr returns, so
    // one failed deletion does not stop the others.
    ~Monitors() {
        for (const QString& name : names_) {
            runTool("xrandr", {"--delmonitor", name});
        }
    }
    // The name is recorded before xrandr runs, so the destructor also tries to delete a monitor
    // whose creation reported failure. The geometry reads width/mm x height/mm + x + y, and "none"
    // ties the monitor to no output.
    bool add(const QString& name, const QString& geometry) {
        names_.push_back(name);
        return runTool("xrandr", {"--setmonitor", name, geometry, "none"});
    }
    // Forgets the name as well, so the destructor does not ask xrandr to delete the monitor a
    // second time.
    bool remove(const QString& name) {
        names_.erase(std::remove(names_.begin(), names_.end(), name), names_.end());
        return runTool("xrandr", {"--delmonitor", name});
    }

private:
    std::vector<QString> names_;
};

// The monitors as the X server reports them, in root-window pixels.
std::map<std::string, DisplayRect> randrMonitors() {
    QString output;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
    // function has to return a map.
    EXPECT_TRUE(runTool("xrandr", {"--listmonitors"}, &output));
    std::map<std::string, DisplayRect> result;
    // From "1: eDP-1 640/169x800/211+0+0" this captures the name, 640, 800, 0 and 0. The
    // millimetre sizes are matched but not captured, and the + and * flags before a name are
    // skipped. MultilineOption makes ^ match at each line, and the heading line simply does not
    // match.
    QRegularExpression line(R"(^\s*\d+: [+*]*(\S+) (\d+)/\d+x(\d+)/\d+\+(-?\d+)\+(-?\d+))",
                            QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(output); it.hasNext();) {
        auto m = it.next();
        // DisplayRect takes x and y first while xrandr prints the size first, hence captures 4, 5,
        // 2, 3.
        result[m.captured(1).toStdString()] = DisplayRect{m.captured(4).toDouble(), m.captured(5).toDouble(),
                                                          m.captured(2).toDouble(), m.captured(3).toDouble()};
    }
    return result;
}

// Asks for the list anew on each call, which lets the waits below poll it. The result is a copy,
// so it stays usable after the list changes.
std::optional<ScreenInfo> withName(const QtScreens& screens, const std::string& name) {
    for (const ScreenInfo& screen : screens.screens()) {
        if (screen.name == name) {
            return screen;
        }
    }
    return std::nullopt;
}

TEST(QtScreensTest, BuiltInPanelsAreKnownByTheirOutputName) {
    // The built-in prefixes count with or without the dash, "edp-2" shows that lower case is
    // accepted too, and an empty name is not built in.
    const std::map<QString, bool> cases{
        {"eDP-1", true}, {"eDP1", true},    {"LVDS-1", true}, {"LVDS1", true},   {"DSI-1", true}, {"edp-2", true},
        {"DP-1", false}, {"HDMI-1", false}, {"VGA-1", false}, {"screen", false}, {"", false},
    };
    for (const auto& [name, builtIn] : cases) {
        EXPECT_EQ(QtScreens::isBuiltInName(name), builtIn) << name.toStdString();
    }
}

TEST(QtScreensTest, DisplaysConnectedAndRemovedLiveReachTheObserver) {
    QtScreens screens(std::make_unique<RandrMonitors>());
    int changes = 0;
    auto subscription = screens.observeParametersChanged([&] { ++changes; });

    std::vector<ScreenInfo> initial = screens.screens();
    // The X server must start with a single 1920x1080 screen. ASSERT ends the test otherwise,
    // since initial[0] is read next.
    ASSERT_EQ(initial.size(), 1u);
    EXPECT_TRUE(initial[0].id);
    EXPECT_FALSE(initial[0].builtIn);
    EXPECT_EQ(initial[0].bounds, (DisplayRect{0, 0, 1920, 1080}));

    Monitors monitors;
    ASSERT_TRUE(monitors.add("eDP-1", "640/169x800/211+0+0"));
    // A built-in output is listed as "Built-in Display", not as eDP-1. Both conditions are awaited
    // because a raised count alone would not show that the new monitor is in the list.
    ASSERT_TRUE(waitUntil([&] { return changes > 0 && withName(screens, "Built-in Display"); }));
    std::optional<ScreenInfo> panel = withName(screens, "Built-in Display");
    EXPECT_TRUE(panel->builtIn);
    EXPECT_TRUE(panel->id);
    EXPECT_EQ(panel->bounds, (DisplayRect{0, 0, 640, 800}));

    // Later waits compare with a snapshot, so the test does not depend on how many notifications
    // one monitor change causes.
    int before = changes;
    ASSERT_TRUE(monitors.add("HDMI-1", "1280/340x1024/270+640+0"));
    ASSERT_TRUE(waitUntil([&] { return changes > before && withName(screens, "HDMI-1"); }));
    std::optional<ScreenInfo> external = withName(screens, "HDMI-1");
    EXPECT_FALSE(external->builtIn);
    EXPECT_EQ(external->bounds, (DisplayRect{640, 0, 1280, 1024}));
    ASSERT_TRUE(external->id);
    EXPECT_NE(*external->id, *panel->id);
    // The screen present at the start and the two monitors added.
    EXPECT_EQ(screens.screens().size(), 3u);

    // The same output keeps its id in another instance (and so across runs).
    QtScreens again(std::make_unique<RandrMonitors>());
    EXPECT_EQ(withName(again, "HDMI-1")->id, external->id);
    EXPECT_EQ(withName(again, "Built-in Display")->id, panel->id);

    before = changes;
    ASSERT_TRUE(monitors.remove("HDMI-1"));
    ASSERT_TRUE(waitUntil([&] { return changes > before && !withName(screens, "HDMI-1"); }));

    // Once the subscription ends the observer hears nothing more.
    subscription.reset();
    before = changes;
    ASSERT_TRUE(monitors.remove("eDP-1"));
    // Waits on the list, not the counter: the object must still notice the removal although nobody
    // observes it.
    ASSERT_TRUE(waitUntil([&] { return !withName(screens, "Built-in Display"); }));
    // Gives a late notification time to arrive before the counter is checked.
    testing::spinEventLoop(std::chrono::milliseconds(200));
    EXPECT_EQ(changes, before);
}

// Every screen's bounds are the X server's own rectangle of that monitor, the space the pointer's location is
// read in. Run plainly and, by the next test, under Qt's high-DPI scaling.
TEST(QtScreensTest, BoundsAreTheMonitorsRootWindowPixels) {
    QtScreens screens(std::make_unique<RandrMonitors>());
    std::map<std::string, DisplayRect> monitors = randrMonitors();
    std::vector<ScreenInfo> list = screens.screens();
    // With an empty list the loop below would pass without checking anything.
    ASSERT_FALSE(list.empty());
    for (const ScreenInfo& screen : list) {
        std::string output = screen.name == "Built-in Display" ? "eDP-1" : screen.name;
        // Checked before the lookup below, since operator[] would insert an empty rectangle for an
        // unknown name.
        ASSERT_TRUE(monitors.count(output)) << output;
        EXPECT_EQ(screen.bounds, monitors[output]) << output;
    }
}

TEST(QtScreensTest, BoundsStayInRootWindowPixelsUnderHighDpiScaling) {
    Monitors monitors;
    // Sizes that a fractional factor cannot carry through Qt's rounded logical sizes.
    ASSERT_TRUE(monitors.add("eDP-1", "641/169x801/211+0+0"));
    // For example, 641 / 1.5 is 427.33, rounded to 427, and 427 x 1.5 gives 640.5 instead of 641.
    ASSERT_TRUE(monitors.add("HDMI-1", "1279/340x1023/270+641+0"));
    for (const char* factor : {"2", "1.5", "1.25"}) {
        // Each factor needs a process of its own, because Qt reads QT_SCALE_FACTOR when the
        // application starts up.
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_SCALE_FACTOR", factor);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=QtScreensTest.BoundsAreTheMonitorsRootWindowPixels"});
        ASSERT_TRUE(child.waitForFinished(60000));
        EXPECT_EQ(child.exitCode(), 0) << "QT_SCALE_FACTOR=" << factor << "\n" << child.readAll().toStdString();
    }
}

} // namespace
} // namespace dorvo
