// SPDX-License-Identifier: GPL-3.0-or-later
// The panel's layout in the states that change it: every part inside the 400 × 660 frame and its 20-point
// padding, no two parts overlapping, no text clipped or cut short where it should wrap, in light and dark.
// Each state is also rendered at two pixels per point into renderFolder() to be looked at.
// The settings window's tabs in the same way, at the system's text size and at 1.25 times it: no row cut by
// the window or hidden where its page can't scroll, nothing overlapping.
#include "PanelFixture.h"
#include "WidgetLayoutCheck.h"
#include "menubar/AlignedMenuTrigger.h"
#include "menubar/DorvoMascot.h"
#include "menubar/PanelControls.h"
#include "menubar/PanelDecor.h"
#include "menubar/PanelText.h"
#include "menubar/SessionCaption.h"
#include "menubar/SettingControls.h"
#include "platform/linux/LinuxPlatformTexts.h"
#include "support/qt/UiTestSupport.h"
#include "windows/DorvoPalette.h"
#include "windows/DorvoSettings.h"
#include "windows/SettingsControls.h"

#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace dorvo::testing {
namespace {

std::string describe(const QWidget* widget) {
    QString name = widget->accessibleName();
    if (name.isEmpty()) {
        name = QString::fromLatin1(widget->metaObject()->className());
    }
    return name.toStdString();
}

bool isPart(const QWidget* widget) {
    return qobject_cast<const PanelText*>(widget) != nullptr || qobject_cast<const SymbolLabel*>(widget) != nullptr ||
           qobject_cast<const PanelControl*>(widget) != nullptr || qobject_cast<const StatusDot*>(widget) != nullptr ||
           qobject_cast<const Divider*>(widget) != nullptr || qobject_cast<const DorvoMascot*>(widget) != nullptr ||
           qobject_cast<const TabularValue*>(widget) != nullptr;
}

// What is wrong with the panel's layout as it stands, one line per fault.
std::vector<std::string> layoutProblems(const DorvoPanel& panel) {
    std::vector<std::string> problems;
    const QRect content = panel.rect().adjusted(20, 20, -20, -20);
    std::vector<std::pair<const QWidget*, QRect>> parts;
    for (const QWidget* widget : panel.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&panel) || !isPart(widget)) {
            continue;
        }
        const QRect box(widget->mapTo(&panel, QPoint(0, 0)), widget->size());
        parts.emplace_back(widget, box);
        if (!content.contains(box)) {
            problems.push_back(describe(widget) + " lies outside the padded frame");
        }
        if (const auto* text = qobject_cast<const PanelText*>(widget)) {
            if (text->height() < text->heightForWidth(text->width())) {
                problems.push_back(describe(widget) + " is clipped");
            }
            if (text->elided() && qobject_cast<const SessionCaption*>(widget) == nullptr) {
                problems.push_back(describe(widget) + " is cut short");
            }
        }
        if (const auto* control = qobject_cast<const PanelControl*>(widget)) {
            if (control->width() < control->sizeHint().width() || control->height() < control->sizeHint().height()) {
                problems.push_back(describe(widget) + " is smaller than its label");
            }
        }
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        for (std::size_t j = i + 1; j < parts.size(); ++j) {
            if (parts[i].second.intersects(parts[j].second)) {
                problems.push_back(describe(parts[i].first) + " overlaps " + describe(parts[j].first));
            }
        }
    }
    if (panel.parts().mascot->height() < 96) {
        problems.push_back("the mascot is squeezed below 96 points");
    }
    return problems;
}

class PanelLayoutTest;

struct LayoutCase {
    std::string name;
    bool dark = false;
    std::function<void(PanelLayoutTest&)> setUp;
};

class PanelLayoutTest : public PanelFixture, public ::testing::WithParamInterface<LayoutCase> {
public:
    // The fixture's helpers, for the cases' set-up blocks.
    void arm() { PanelFixture::arm(); }
    void activate() { PanelFixture::activateFromPanel(); }
    void changePreferences(const std::function<void(Preferences&)>& change) { setPreferences(change); }
    AppDelegate& model() { return *controller; }
    SimPlatform& world() { return sim; }
};

TEST_P(PanelLayoutTest, FitsTheFrameWithoutOverlapsOrClippedText) {
    const LayoutCase& param = GetParam();
    setDark(param.dark);
    showPanel();
    param.setUp(*this);
    QApplication::processEvents();
    QApplication::processEvents();

    EXPECT_EQ(panel->size(), QSize(400, 660));
    std::vector<std::string> problems = layoutProblems(*panel);
    for (const std::string& problem : clippedOrOverlapping(*panel)) {
        problems.push_back(problem);
    }
    for (const std::string& problem : problems) {
        ADD_FAILURE() << param.name << ": " << problem;
    }
    const QString file = QDir(renderFolder()).filePath(QString::fromStdString("panel-" + param.name + ".png"));
    ASSERT_TRUE(render().save(file)) << file.toStdString();
}

const LayoutCase kCases[] = {
    // Just launched: disarmed, the two-line request to activate.
    {.name = "launched", .setUp = [](PanelLayoutTest&) {}},
    // Armed and idle on break: the panel of the README.
    {.name = "light", .setUp = [](PanelLayoutTest& f) { f.arm(); }},
    {.name = "dark", .dark = true, .setUp = [](PanelLayoutTest& f) { f.arm(); }},
    // Working through an hour's shift.
    {.name = "working",
     .setUp =
         [](PanelLayoutTest& f) {
             f.model().setShift(60);
             f.activate();
             f.world().advance(754.4);
         }},
    {.name = "working-dark",
     .dark = true,
     .setUp =
         [](PanelLayoutTest& f) {
             f.model().setShift(45);
             f.activate();
             f.world().advance(9.5);
         }},
    // On a smoko: the session exists but does not work.
    {.name = "snoozed",
     .setUp =
         [](PanelLayoutTest& f) {
             f.activate();
             f.model().snooze(15);
         }},
    // Woken from sleep: the longest status text with the longest caption.
    {.name = "paused",
     .setUp =
         [](PanelLayoutTest& f) {
             f.activate();
             f.model().pause();
         }},
    // Quiet mode, the login tip dismissed, a distance beyond the three segments, no permission.
    {.name = "quiet",
     .dark = true,
     .setUp =
         [](PanelLayoutTest& f) {
             f.changePreferences([](Preferences& p) { p.mode = Mode::QuietKeepAwake; });
             f.model().setStartupTipDismissed(true);
             f.model().setDistance(7);
             f.model().setInterval(3600);
         }},
    {.name = "no-permission",
     .setUp =
         [](PanelLayoutTest& f) {
             f.world().accessibility().setTrusted(false);
             f.model().refresh();
             f.activate();
         }},
    // A Wayland session where nothing can move the pointer: a shift in "Wiggle" works without nudging, the
    // status says why at its longest, and the footer says the pointer can't move here.
    {.name = "wayland-no-pointer",
     .setUp =
         [](PanelLayoutTest& f) {
             PlatformTexts& texts = f.world().texts();
             texts = linuxPlatformTexts("/home/user/.config/autostart");
             useWaylandSessionTexts(
                 texts, false,
                 MechanismStatus::unavailable("", "This Wayland desktop offers Dorvo no way to move the pointer."),
                 MechanismStatus::unavailable("", "This Wayland desktop reports no idle time."),
                 MechanismStatus::unavailable("", "The compositor does not say which window is in front."));
             f.world().accessibility().setPointerMechanism(false);
             f.world().hotKeys().setAvailable(false);
             f.changePreferences([](Preferences& p) { p.mode = Mode::Wiggle; });
             f.model().refresh();
             f.model().setShift(60);
             f.activate();
             f.world().advance(30);
         }},
};

INSTANTIATE_TEST_SUITE_P(States, PanelLayoutTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

struct SettingsCase {
    std::string name;
    qreal textScale = 1;
    // The longest texts a session shows: a Wayland desktop without pointer, idle time or front window, and
    // GNOME's shortcut waiting for the user's agreement.
    bool longestTexts = false;
};

void PrintTo(const SettingsCase& c, std::ostream* out) {
    *out << c.name;
}

class SettingsLayoutTest : public EngineFixture, public ::testing::WithParamInterface<SettingsCase> {
protected:
    void TearDown() override { applyDorvoPalette(*qApp, false); }
};

// Every tab, in a state with every kind of row and card on it, scrolled to its top and to its end.
TEST_P(SettingsLayoutTest, EveryTabFitsOrScrollsWithoutCuttingARow) {
    const SettingsCase& param = GetParam();
    applyDorvoPalette(*qApp, false);
    if (param.longestTexts) {
        PlatformTexts& texts = sim.texts();
        texts = linuxPlatformTexts("/home/user/.config/autostart");
        useWaylandSessionTexts(
            texts, false,
            MechanismStatus::unavailable("", "This Wayland desktop offers Dorvo no way to move the pointer."),
            MechanismStatus::unavailable("", "This Wayland desktop reports no idle time."),
            MechanismStatus::unavailable("", "The compositor does not say which window is in front."));
        sim.accessibility().setPointerMechanism(false);
        sim.hotKeys().setNeedsAgreement(true);
    }
    launch();
    setPreferences([](Preferences& p) {
        p.mode = Mode::Both;
        p.customRegion = true;
        p.endWithApp = "org.gnome.Terminal";
        p.rosters = {Roster()};
        p.rules = {AppRule("Terminal", "org.gnome.Terminal"), AppRule("ChatGPT", "com.openai.chat")};
    });
    controller->saveProfile("My shift");
    controller->saveProfile("Night shift");
    controller->setSettingsMessage("Saved Night shift.");
    controller->openSettings();
    DorvoSettings settings(controller);
    settings.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));
    if (param.textScale != 1) {
        scaleText(settings, param.textScale);
    }
    for (int tab = 0; tab < DorvoSettings::kTabCount; ++tab) {
        settings.selectTab(tab);
        QApplication::processEvents();
        QScrollBar* scroll = settings.page(tab)->verticalScrollBar();
        for (bool end : {false, true}) {
            scroll->setValue(end ? scroll->maximum() : 0);
            QApplication::processEvents();
            for (const std::string& problem : clippedOrOverlapping(settings)) {
                ADD_FAILURE() << param.name << ", " << settings.tabButton(tab)->text().toStdString()
                              << (end ? " at its end" : " at its top") << ": " << problem;
            }
        }
        const QString file =
            QDir(renderFolder())
                .filePath(QStringLiteral("layout-%1-tab%2.png").arg(QString::fromStdString(param.name)).arg(tab));
        QImage shot(settings.size() * 2, QImage::Format_ARGB32_Premultiplied);
        shot.setDevicePixelRatio(2);
        shot.fill(Qt::transparent);
        scroll->setValue(0);
        settings.render(&shot);
        ASSERT_TRUE(shot.save(file)) << file.toStdString();
    }
}

const SettingsCase kSettingsCases[] = {
    {.name = "settings"},
    {.name = "settings-large-text", .textScale = 1.25},
    {.name = "settings-longest-texts", .longestTexts = true},
    {.name = "settings-longest-large-text", .textScale = 1.25, .longestTexts = true},
};

INSTANTIATE_TEST_SUITE_P(Tabs, SettingsLayoutTest, ::testing::ValuesIn(kSettingsCases),
                         [](const ::testing::TestParamInfo<SettingsCase>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
} // namespace dorvo::testing
