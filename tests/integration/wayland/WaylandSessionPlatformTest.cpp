// SPDX-License-Identifier: GPL-3.0-or-later
// The Linux platform as the program builds it for a Wayland session, against the real compositors: what it
// tells the engine about the pointer, the hot key and the app in front, and the sentences it gives the views
// where a mechanism is missing. Guards against X11's answers (XTEST, key grabs, the active window), which
// reach only XWayland, standing in for the session.
#include "VirtualKeyboard.h"
#include "WaylandRig.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/LinuxPlatformTexts.h"
#include "platform/linux/posix/PosixClock.h"
#include "platform/linux/wayland/WaylandBackends.h"
#include "platform/sim/SimClock.h"
#include "platform/sim/SimUserInterface.h"
#include "support/ScopedEnv.h"
#include "support/TempHome.h"
#include "support/qt/PrivateBus.h"

#include <gtest/gtest.h>

namespace dorvo {
namespace {

using testing::Compositor;
using testing::waitUntil;

bool mentions(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The program's platform on the compositor `compositor`: a Wayland session there, with a home of its own in
// which the logging window's app is installed (its entry names the window's app_id as its window class).
class WaylandSession {
public:
    explicit WaylandSession(const Compositor& compositor)
        : display_(compositor.display().toUtf8()), swaySocket_(compositor.swaySocket()) {
        testing::writeText(home_.path() / "data/applications/org.example.PointerLog.desktop",
                           "[Desktop Entry]\nType=Application\nName=Pointer Log\nExec=pointer-log-window\n"
                           "StartupWMClass=pointer-log-window\n");
        env_.set("WAYLAND_DISPLAY", display_.constData());
        env_.set("XDG_SESSION_TYPE", "wayland");
        // sway tells its programs where its IPC socket is; no other compositor has one.
        env_.set("SWAYSOCK", swaySocket_.isEmpty() ? nullptr : swaySocket_.constData());
        env_.set("HOME", home_.path().c_str());
        env_.set("XDG_CONFIG_HOME", (home_.path() / "config").c_str());
        env_.set("XDG_DATA_HOME", (home_.path() / "data").c_str());
        platform_ = std::make_unique<LinuxPlatform>(clock_, ui_);
    }
    Platform& platform() { return platform_->platform(); }
    const PlatformTexts& texts() { return platform_->platform().texts; }

private:
    QByteArray display_;
    QByteArray swaySocket_;
    testing::TempDir home_;
    testing::ScopedEnv env_;
    PosixClock clock_;
    // The views are no backend: a scripted user interface stands in (its clock only stamps input events).
    SimClock uiClock_;
    SimUserInterface ui_{uiClock_};
    std::unique_ptr<LinuxPlatform> platform_;
};

// On weston nothing can move the pointer: the platform says there is no mechanism (not a missing
// permission), and every text the user may read says why: the panel's line, the status of a shift that works
// without nudging, the prompt, the give-way note, the shortcut status and the app rules.
TEST(WaylandSessionPlatformTest, OnWestonNoMechanismAndTheTextsSayWhy) {
    WaylandSession session(Compositor{"weston", "", ""});
    Platform& platform = session.platform();
    EXPECT_FALSE(platform.accessibility.hasPointerMechanism());
    EXPECT_FALSE(platform.accessibility.isProcessTrusted());
    platform.accessibility.promptForTrust();
    EXPECT_FALSE(platform.accessibility.hasPointerMechanism());
    EXPECT_FALSE(platform.hotKeys.available());
    EXPECT_FALSE(platform.workspace.frontmostApplication());

    const PlatformTexts& texts = session.texts();
    EXPECT_EQ(texts.pointerUnavailableLine, "Pointer can't move here");
    EXPECT_EQ(texts.pointerUnavailableStatus,
              "Dorvo's on the clock without nudging: this Wayland desktop lets no app move the pointer.");
    EXPECT_TRUE(mentions(texts.pointerUnavailableText, "offers Dorvo no way to move the pointer"))
        << texts.pointerUnavailableText;
    EXPECT_TRUE(mentions(texts.pointerUnavailableText, "no permission to grant")) << texts.pointerUnavailableText;
    EXPECT_TRUE(mentions(texts.giveWayNote, "reports no idle time")) << texts.giveWayNote;
    EXPECT_FALSE(platform.pointerEvents.inputKnown());
    EXPECT_EQ(texts.inputUnknownStatus,
              "Dorvo's on the clock without nudging: this desktop hides your input from Dorvo.");
    EXPECT_TRUE(mentions(texts.shortcutUnavailable, "Wayland session")) << texts.shortcutUnavailable;
    EXPECT_TRUE(mentions(texts.frontmostUnavailable, "which window is in front")) << texts.frontmostUnavailable;
    // The protocols' names are the debug log's.
    EXPECT_FALSE(mentions(texts.frontmostUnavailable, "zwlr_")) << texts.frontmostUnavailable;
    EXPECT_FALSE(mentions(texts.giveWayNote, "ext_idle")) << texts.giveWayNote;
}

// Where a mechanism is there, the platform says so and the texts promise nothing it cannot keep: on sway the
// virtual pointer moves, the hot key is sway's own binding and a press on the keyboard reaches the program,
// and the give-way note says any input counts alike.
TEST(WaylandSessionPlatformTest, OnSwayThePointerMovesAndTheHotKeyWorks) {
    Compositor sway{"sway", "", ""};
    WaylandSession session(sway);
    Platform& platform = session.platform();
    EXPECT_TRUE(platform.accessibility.hasPointerMechanism());
    EXPECT_TRUE(platform.accessibility.isProcessTrusted());
    EXPECT_TRUE(mentions(session.texts().giveWayNote, "any input")) << session.texts().giveWayNote;
    // sway's idle notifications fall silent under another app's idle inhibitor: the read-back is promised only
    // while they report, and the status for that time names the other app.
    EXPECT_TRUE(mentions(session.texts().permissionText, "while the desktop reports it"))
        << session.texts().permissionText;
    EXPECT_TRUE(mentions(session.texts().inputUnknownStatus, "another app keeps the screen awake"))
        << session.texts().inputUnknownStatus;
    EXPECT_TRUE(session.texts().frontmostUnavailable.empty()) << session.texts().frontmostUnavailable;

    ASSERT_TRUE(platform.hotKeys.available());
    int presses = 0;
    auto handler = platform.hotKeys.installHandler([&presses] { ++presses; });
    std::optional<bool> registered;
    auto key =
        platform.hotKeys.requestHotKey(49, 0x1800, 0x444F5256, 1, [&registered](bool answer) { registered = answer; });
    ASSERT_TRUE(waitUntil([&] { return registered.has_value(); }));
    ASSERT_TRUE(registered.value_or(false));
    testing::VirtualKeyboard keyboard(sway.display());
    ASSERT_TRUE(keyboard.ready()) << keyboard.whyNot();
    ASSERT_TRUE(keyboard.press({testing::keys::kLeftCtrl, testing::keys::kLeftAlt, testing::keys::kSpace}));
    EXPECT_TRUE(waitUntil([&] { return presses == 1; })) << presses;
}

// On sway (wlroots' toplevel list) and KWin (its window list, granted to this program by the rig's desktop entry)
// the app in front follows focus: the logging window's app while it is open (found by its app_id among the
// installed apps), none once it closes, and each change is reported as an activation.
TEST(WaylandSessionPlatformTest, TheAppInFrontFollowsFocus) {
    for (const char* name : {"sway", "kwin"}) {
        SCOPED_TRACE(name);
        Compositor compositor{name, "", ""};
        WaylandSession session(compositor);
        Workspace& workspace = session.platform().workspace;
        EXPECT_TRUE(session.platform().accessibility.hasPointerMechanism());
        int activations = 0;
        auto observation = workspace.observe(WorkspaceEvent::DidActivateApplication, [&activations] { ++activations; });
        auto frontmostId = [&workspace] {
            std::optional<RunningApp> front = workspace.frontmostApplication();
            return front ? front->bundleID.value_or("(no identifier)") : std::string("(none)");
        };
        EXPECT_EQ(frontmostId(), "(none)");
        {
            testing::PointerLogWindow window(compositor.display());
            ASSERT_TRUE(window.waitReady());
            EXPECT_TRUE(waitUntil([&] { return frontmostId() == "org.example.PointerLog"; })) << frontmostId();
            ASSERT_TRUE(workspace.frontmostApplication());
            EXPECT_EQ(workspace.frontmostApplication()->name, "Pointer Log");
            EXPECT_TRUE(waitUntil([&] { return activations >= 1; }));
        }
        EXPECT_TRUE(waitUntil([&] { return frontmostId() == "(none)"; })) << frontmostId();
        EXPECT_GE(activations, 2);
        observation.reset();
    }
}

// GNOME tells no app which window is in front: the reason says so (not the wlroots protocol's name), and so
// do the app rules; its idle monitor serves every kind of input alike, and the give-way note says so.
TEST(WaylandSessionPlatformTest, OnMutterTheAppInFrontIsUnavailableBecauseGnomeTellsNone) {
    Compositor mutter{"mutter", "", ""};
    QByteArray display = mutter.display().toUtf8();
    WaylandBackends backends(mutter.bus("front"), display.constData());
    EXPECT_TRUE(backends.hasPointerMechanism());
    EXPECT_FALSE(backends.frontmostStatus().available);
    EXPECT_TRUE(mentions(backends.frontmostStatus().whyNot, "Shell extension")) << backends.frontmostStatus().whyNot;
    PlatformTexts texts;
    useWaylandSessionTexts(texts, backends.hasPointerMechanism(), backends.pointerStatus(), backends.idleStatus(),
                           backends.frontmostStatus());
    EXPECT_EQ(texts.frontmostUnavailable, backends.frontmostStatus().whyNot);
    EXPECT_TRUE(mentions(texts.giveWayNote, "any input")) << texts.giveWayNote;
}

} // namespace
} // namespace dorvo
