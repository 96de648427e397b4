// The system-wide hot key on a Wayland session, against the real compositors: on sway through its IPC
// bindings, on KWin through KDE's global shortcut service, pressed on a keyboard device of the test's own;
// none on GNOME and weston.
#include "VirtualKeyboard.h"
#include "WaylandRig.h"
#include "engine/AppDelegate.h"
#include "platform/linux/wayland/KGlobalAccelHotKeys.h"
#include "platform/linux/wayland/SwayHotKeys.h"
#include "platform/linux/wayland/WaylandBackends.h"
#include "platform/sim/SimPlatform.h"
#include "support/PlatformParts.h"
#include "support/qt/GnomeSettings.h"
#include "support/qt/PrivateBus.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

namespace dorvo {
namespace {

using testing::Compositor;
using testing::VirtualKeyboard;
using testing::waitUntil;
namespace keys = testing::keys;

// The hot keys of the shortcut setting, as the engine registers them.
constexpr std::uint32_t kKeyW = 13;
constexpr std::uint32_t kKeySpace = 49;
constexpr std::uint32_t kControlOption = 0x1800;
constexpr std::uint32_t kControlOptionShift = 0x1A00;
constexpr std::uint32_t kSignature = 0x444F5256;

const QString kGlobalAccel = QStringLiteral("org.kde.kglobalaccel");

struct HotKeyCompositor {
    Compositor compositor;
    std::string mechanism; // what gives the hot key there (empty: nothing)
};

// Runs swaymsg against the rig's sway; its output.
QString swaymsg(const Compositor& sway, const QStringList& arguments) {
    QProcess process;
    process.start("swaymsg", QStringList{"-s", QString::fromUtf8(sway.swaySocket())} + arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A call to KDE's global shortcut service on KWin's bus.
QDBusMessage callGlobalAccel(QDBusConnection bus, const QString& method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(kGlobalAccel, "/kglobalaccel", "org.kde.KGlobalAccel", method);
    call.setArguments(arguments);
    return bus.call(call, QDBus::Block, 5000);
}

class WaylandHotKeysTest : public ::testing::TestWithParam<HotKeyCompositor> {
protected:
    const Compositor& compositor() const { return GetParam().compositor; }

    std::unique_ptr<WaylandBackends> makeBackends(const QString& connectionName) {
        display_ = compositor().display().toUtf8();
        socket_ = compositor().swaySocket();
        return std::make_unique<WaylandBackends>(compositor().bus(connectionName), display_.constData(),
                                                 socket_.constData());
    }

    // Whether the compositor has no binding left on the keys (sway: unbinding them finds nothing; KDE: no
    // action holds them).
    bool keysAreFree(const QString& swayKeys, int serviceKey) {
        if (compositor().name == "sway") {
            return swaymsg(compositor(), {"unbindsym", swayKeys}).contains("Could not find binding");
        }
        QDBusMessage reply = callGlobalAccel(compositor().bus("free"), "action", {serviceKey});
        return reply.type() == QDBusMessage::ReplyMessage &&
               qdbus_cast<QStringList>(reply.arguments().value(0)).isEmpty();
    }

    // Once this returns, every press the compositor handled so far has reached the program: on KWin a call
    // to the service answers after the signals it sent before; on sway the events of one connection come
    // in order, so the count can only be low while one is still on its way.
    void settle() {
        if (compositor().name == "kwin") {
            callGlobalAccel(compositor().bus("settle"), "allMainComponents", {});
        }
    }

    QByteArray display_;
    QByteArray socket_;
};

// A press of the registered combination on another keyboard runs the handler once; other combinations
// (another key, an extra Shift) do not; the same combination twice is refused; once unregistered, the
// compositor holds no binding on the keys any more, and a new combination works.
TEST_P(WaylandHotKeysTest, AKeyPressFromAnotherKeyboardRunsTheHandlerUntilUnregistered) {
    auto backends = makeBackends("press");
    EXPECT_EQ(backends->hotKeyStatus().mechanism, GetParam().mechanism);
    HotKeys& hotKeys = backends->hotKeys();
    ASSERT_TRUE(hotKeys.available()) << backends->hotKeyStatus().whyNot;
    int presses = 0;
    auto handler = hotKeys.installHandler([&presses] { ++presses; });
    VirtualKeyboard keyboard(compositor().display());
    ASSERT_TRUE(keyboard.ready()) << keyboard.whyNot();

    auto space = hotKeys.registerHotKey(kKeySpace, kControlOption, kSignature, 1);
    ASSERT_TRUE(space);
    EXPECT_FALSE(hotKeys.registerHotKey(kKeySpace, kControlOption, kSignature, 2));
    ASSERT_TRUE(keyboard.press({keys::kLeftCtrl, keys::kLeftAlt, keys::kSpace}));
    EXPECT_TRUE(waitUntil([&] { return presses >= 1; })) << presses;
    ASSERT_TRUE(keyboard.press({keys::kLeftCtrl, keys::kLeftAlt, keys::kW}));
    ASSERT_TRUE(keyboard.press({keys::kLeftCtrl, keys::kLeftAlt, keys::kLeftShift, keys::kSpace}));
    ASSERT_TRUE(keyboard.press({keys::kLeftCtrl, keys::kLeftAlt, keys::kSpace}));
    settle();
    EXPECT_TRUE(waitUntil([&] { return presses >= 2; })) << presses;
    EXPECT_EQ(presses, 2);

    space.reset();
    EXPECT_TRUE(keysAreFree("Ctrl+Mod1+space", 0x04000000 | 0x08000000 | 0x20));
    auto shiftW = hotKeys.registerHotKey(kKeyW, kControlOptionShift, kSignature, 1);
    ASSERT_TRUE(shiftW);
    ASSERT_TRUE(keyboard.press({keys::kLeftCtrl, keys::kLeftAlt, keys::kSpace}));
    ASSERT_TRUE(keyboard.press({keys::kLeftCtrl, keys::kLeftAlt, keys::kLeftShift, keys::kW}));
    settle();
    EXPECT_TRUE(waitUntil([&] { return presses >= 3; })) << presses;
    EXPECT_EQ(presses, 3);

    // Destroying the backends takes the binding with them: nothing is left behind in the compositor.
    shiftW.reset();
    handler.reset();
    EXPECT_TRUE(keysAreFree("Ctrl+Mod1+Shift+w", 0x04000000 | 0x08000000 | 0x02000000 | 0x57));
    auto kept = hotKeys.registerHotKey(kKeyW, kControlOption, kSignature, 1);
    ASSERT_TRUE(kept);
    backends.reset();
    kept.reset();
    EXPECT_TRUE(keysAreFree("Ctrl+Mod1+w", 0x04000000 | 0x08000000 | 0x57));
}

// Keys held down run the handler once, however long the compositor repeats them (KWin repeats the press at
// the keyboard's rate); the next press after the release runs it again.
TEST_P(WaylandHotKeysTest, HeldKeysRunTheHandlerOnce) {
    auto backends = makeBackends("hold");
    HotKeys& hotKeys = backends->hotKeys();
    ASSERT_TRUE(hotKeys.available()) << backends->hotKeyStatus().whyNot;
    int presses = 0;
    auto handler = hotKeys.installHandler([&presses] { ++presses; });
    auto key = hotKeys.registerHotKey(kKeySpace, kControlOption, kSignature, 1);
    ASSERT_TRUE(key);
    VirtualKeyboard keyboard(compositor().display());
    ASSERT_TRUE(keyboard.ready()) << keyboard.whyNot();

    const std::initializer_list<std::uint32_t> combination{keys::kLeftCtrl, keys::kLeftAlt, keys::kSpace};
    ASSERT_TRUE(keyboard.hold(combination));
    EXPECT_TRUE(waitUntil([&] { return presses >= 1; })) << presses;
    // Held well past the repeat delay (600 ms) while the events are handled.
    waitUntil([] { return false; }, std::chrono::milliseconds(1500));
    ASSERT_TRUE(keyboard.release(combination));
    settle();
    ASSERT_TRUE(keyboard.press(combination));
    settle();
    EXPECT_TRUE(waitUntil([&] { return presses >= 2; })) << presses;
    EXPECT_EQ(presses, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Compositors, WaylandHotKeysTest,
    ::testing::Values(HotKeyCompositor{Compositor{"sway", "", ""}, SwayHotKeys::kMechanism},
                      HotKeyCompositor{Compositor{"kwin", "", ""}, KGlobalAccelHotKeys::kMechanism}),
    [](const ::testing::TestParamInfo<HotKeyCompositor>& info) { return info.param.compositor.name; });

// weston has no way at all to have a system-wide key: the hot keys say they are not there, refuse every
// registration, and the reason names what is missing. GNOME lets no app have one either, but its own keyboard
// settings can run a command: there the hot key is available and waits for the user's yes, refusing until then
// (nothing is written).
TEST(WaylandHotKeysUnavailableTest, OnWestonThereIsNoHotKeyAndOnMutterItWaitsForTheUsersYes) {
    testing::GnomeSettings settings;
    {
        Compositor weston{"weston", "", ""};
        QByteArray display = weston.display().toUtf8();
        WaylandBackends backends(weston.bus("none-weston"), display.constData(), "");
        EXPECT_FALSE(backends.hotKeys().available());
        EXPECT_FALSE(backends.hotKeyStatus().available);
        EXPECT_NE(backends.hotKeyStatus().whyNot.find("no app"), std::string::npos) << backends.hotKeyStatus().whyNot;
        EXPECT_FALSE(backends.hotKeys().registerHotKey(kKeyW, kControlOption, kSignature, 1));
    }
    Compositor mutter{"mutter", "", ""};
    QByteArray display = mutter.display().toUtf8();
    WaylandBackends backends(mutter.bus("none-mutter"), display.constData(), "");
    EXPECT_TRUE(backends.hotKeys().available()) << backends.hotKeyStatus().whyNot;
    EXPECT_EQ(backends.hotKeyStatus().mechanism, "org.gnome.settings-daemon.plugins.media-keys");
    EXPECT_TRUE(backends.hotKeys().needsAgreement());
    EXPECT_FALSE(backends.hotKeys().registerHotKey(kKeyW, kControlOption, kSignature, 1));
    EXPECT_EQ(settings.get(QStringLiteral("org.gnome.settings-daemon.plugins.media-keys"),
                           QStringLiteral("custom-keybindings")),
              QStringLiteral("@as []"));
}

// sway's configuration reload drops every runtime binding; the hot key is bound again after it and still
// works. A combination the configuration binds itself is left to the configuration: it is refused, and the
// user's binding stays.
TEST(WaylandSwayHotKeysTest, AReloadKeepsTheHotKeyAndTheConfigurationsOwnBindingIsRefused) {
    Compositor sway{"sway", "", ""};
    QByteArray socket = sway.swaySocket();
    SwayHotKeys hotKeys(socket.toStdString());
    ASSERT_TRUE(hotKeys.available()) << hotKeys.status().whyNot;
    int presses = 0;
    auto handler = hotKeys.installHandler([&presses] { ++presses; });
    int restored = 0;
    QObject::connect(&hotKeys, &SwayHotKeys::bindingsRestored, [&restored] { ++restored; });
    VirtualKeyboard keyboard(sway.display());
    ASSERT_TRUE(keyboard.ready()) << keyboard.whyNot();

    auto space = hotKeys.registerHotKey(kKeySpace, kControlOption, kSignature, 1);
    ASSERT_TRUE(space);
    EXPECT_TRUE(swaymsg(sway, {"reload"}).contains("\"success\": true"));
    ASSERT_TRUE(waitUntil([&] { return restored == 1; }));
    ASSERT_TRUE(keyboard.press({keys::kLeftCtrl, keys::kLeftAlt, keys::kSpace}));
    EXPECT_TRUE(waitUntil([&] { return presses == 1; })) << presses;

    // The user's configuration binds Ctrl+Alt+W (through a variable and in a block).
    QString path = QJsonDocument::fromJson(swaymsg(sway, {"-t", "get_version", "-r"}).toUtf8())
                       .object()
                       .value("loaded_config_file_name")
                       .toString();
    QFile config(path);
    ASSERT_TRUE(config.open(QIODevice::ReadOnly)) << path.toStdString();
    QByteArray original = config.readAll();
    config.close();
    struct Restore {
        QString path;
        QByteArray original;
        const Compositor& sway;
        ~Restore() {
            QFile file(path);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                file.write(original);
            }
            file.close();
            swaymsg(sway, {"reload"});
        }
    } restore{path, original, sway};
    ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Append));
    config.write("set $hyper Ctrl+Mod1\nbindsym {\n    $hyper+w exec true\n}\n");
    config.close();
    EXPECT_TRUE(swaymsg(sway, {"reload"}).contains("\"success\": true"));
    ASSERT_TRUE(waitUntil([&] { return restored == 2; }));
    EXPECT_FALSE(hotKeys.registerHotKey(kKeyW, kControlOption, kSignature, 2));
    // The user's own binding is still there (unbinding finds it).
    EXPECT_TRUE(swaymsg(sway, {"unbindsym", "Ctrl+Mod1+w"}).contains("\"success\": true"));
    // Ours, bound again after that reload too, still works.
    ASSERT_TRUE(keyboard.press({keys::kLeftCtrl, keys::kLeftAlt, keys::kSpace}));
    EXPECT_TRUE(waitUntil([&] { return presses == 2; })) << presses;
}

// The user's configuration is read for the combination in every way sway lets one write it: modifier
// names and their aliases in any order, the key in either case, `set` variables, flags, bindsym blocks;
// bindings of other modes, other modifiers and other keys are not the combination.
TEST(WaylandSwayHotKeysTest, TheConfigurationsBindingsAreRecognised) {
    const HotKeyCombination controlAltW{HotKeyCombination::Key::W, true, true, false};
    const HotKeyCombination controlAltSpace{HotKeyCombination::Key::Space, true, true, false};
    const HotKeyCombination controlAltShiftW{HotKeyCombination::Key::W, true, true, true};
    struct Case {
        const char* config;
        HotKeyCombination combination;
        bool binds;
    };
    const Case cases[] = {
        {"bindsym Ctrl+Mod1+w exec foot\n", controlAltW, true},
        {"bindsym Mod1+Control+W exec foot\n", controlAltW, true},
        {"  bindsym --no-repeat --to-code ctrl+alt+w kill\n", controlAltW, true},
        {"set $mod Mod1\nbindsym $mod+Ctrl+space exec foot\n", controlAltSpace, true},
        {"set $mod Mod4\nbindsym $mod+Ctrl+w exec foot\n", controlAltW, false},
        {"bindsym {\n  Ctrl+Mod1+Shift+w exec foot\n}\n", controlAltShiftW, true},
        {"bindsym Ctrl+Mod1+Shift+w exec foot\n", controlAltW, false},
        {"bindsym Ctrl+Mod1+w exec foot\n", controlAltShiftW, false},
        {"mode \"resize\" {\n  bindsym Ctrl+Mod1+w mode default\n}\n", controlAltW, false},
        {"mode \"resize\" {\n  bindsym Left resize shrink width\n}\nbindsym Ctrl+Mod1+w exec foot\n", controlAltW,
         true},
        {"# bindsym Ctrl+Mod1+w exec foot\n", controlAltW, false},
        {"input * {\n  xkb_layout us\n}\nbindsym Ctrl+Mod1+q exec foot\n", controlAltW, false},
        {"bindcode Ctrl+Mod1+25 exec foot\n", controlAltW, false},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(swayConfigBinds(each.config, each.combination), each.binds) << each.config;
    }
}

} // namespace
} // namespace dorvo

namespace dorvo {
namespace {

// On KDE another app may hold the combination: the service gives Dorvo's action none of its keys, the
// registration is refused, the other app keeps its shortcut and Dorvo leaves no action behind. Once the other
// app lets go, the combination is Dorvo's.
TEST(WaylandKdeHotKeysTest, ACombinationAnotherAppHoldsIsRefusedUntilItIsFreed) {
    Compositor kwin{"kwin", "", ""};
    QDBusConnection bus = kwin.bus("held");
    const int controlAltW = 0x04000000 | 0x08000000 | 0x57;
    const QStringList other{"org.example.Other", "toggle", "Other", "Toggle"};
    ASSERT_EQ(callGlobalAccel(bus, "doRegister", {other}).type(), QDBusMessage::ReplyMessage);
    QDBusMessage held = callGlobalAccel(bus, "setShortcut",
                                        {other, QVariant::fromValue(QList<int>{controlAltW}), QVariant::fromValue(6u)});
    ASSERT_TRUE(qdbus_cast<QList<int>>(held.arguments().value(0)).contains(controlAltW))
        << held.errorMessage().toStdString();

    {
        KGlobalAccelHotKeys hotKeys(bus, true);
        ASSERT_TRUE(hotKeys.available()) << hotKeys.status().whyNot;
        EXPECT_FALSE(hotKeys.registerHotKey(kKeyW, kControlOption, kSignature, 1));
        QDBusMessage holder = callGlobalAccel(bus, "action", {controlAltW});
        EXPECT_EQ(qdbus_cast<QStringList>(holder.arguments().value(0)).value(0), "org.example.Other");
        // (An action the service kept without keys would answer [0].)
        QDBusMessage ours = callGlobalAccel(
            bus, "shortcut", {QStringList{"app.dorvo.Dorvo", "DORV-1", "Dorvo", "Activate or pause Dorvo"}});
        EXPECT_EQ(ours.type(), QDBusMessage::ReplyMessage);
        EXPECT_TRUE(qdbus_cast<QList<int>>(ours.arguments().value(0)).isEmpty());

        callGlobalAccel(bus, "unRegister", {other});
        auto key = hotKeys.registerHotKey(kKeyW, kControlOption, kSignature, 1);
        EXPECT_TRUE(key);
        holder = callGlobalAccel(bus, "action", {controlAltW});
        EXPECT_EQ(qdbus_cast<QStringList>(holder.arguments().value(0)).value(0), "app.dorvo.Dorvo");
    }
    QDBusMessage left = callGlobalAccel(bus, "action", {controlAltW});
    EXPECT_TRUE(qdbus_cast<QStringList>(left.arguments().value(0)).isEmpty());
}

// The shift engine on sway's real hot key (the rest of the platform simulated): the shortcut is bound only
// once the session is armed in the panel, and a press on the keyboard then starts a shift and the next one
// ends it.
TEST(WaylandSwayHotKeysTest, TheShortcutStartsAndEndsAShiftOnceArmed) {
    Compositor sway{"sway", "", ""};
    SwayHotKeys hotKeys(sway.swaySocket().toStdString());
    ASSERT_TRUE(hotKeys.available()) << hotKeys.status().whyNot;
    SimPlatform sim;
    Platform platform = testing::withParts(sim.platform(), {.hotKeys = &hotKeys});
    std::shared_ptr<AppDelegate> controller = AppDelegate::create(platform);
    controller->applicationDidFinishLaunching();
    sim.runLoop().runDue();
    Preferences preferences = controller->preferences();
    preferences.hotkey = Shortcut::ControlOptionSpace;
    controller->setPreferences(preferences);
    EXPECT_EQ(controller->shortcutStatus(), "Activate Dorvo in his panel to allow shortcuts.");
    EXPECT_TRUE(swaymsg(sway, {"unbindsym", "Ctrl+Mod1+space"}).contains("Could not find binding"));

    sim.advance(0.01);
    sim.userInterface().showPopover();
    sim.userInterface().clickIn(EventWindow::Popover);
    controller->armFromPanel();
    EXPECT_EQ(controller->shortcutStatus(), "Press ⌃⌥Space anywhere to activate or pause Dorvo.");
    VirtualKeyboard keyboard(sway.display());
    ASSERT_TRUE(keyboard.ready()) << keyboard.whyNot();
    ASSERT_TRUE(keyboard.press({keys::kLeftCtrl, keys::kLeftAlt, keys::kSpace}));
    EXPECT_TRUE(waitUntil([&] { return controller->hasSession(); }));
    ASSERT_TRUE(keyboard.press({keys::kLeftCtrl, keys::kLeftAlt, keys::kSpace}));
    EXPECT_TRUE(waitUntil([&] { return !controller->hasSession(); }));
    EXPECT_EQ(controller->statusText(), "Dorvo's on smoko.");
    controller.reset();
}

} // namespace
} // namespace dorvo
