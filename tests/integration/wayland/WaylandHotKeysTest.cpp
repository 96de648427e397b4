// SPDX-License-Identifier: GPL-3.0-or-later
// The system-wide hot key on a Wayland session, against the real compositors: on sway through its IPC
// bindings, on KWin through KDE's global shortcut service, pressed on a keyboard device of the test's own;
// none on GNOME and weston.
#include "VirtualKeyboard.h"
#include "WaylandRig.h"
#include "engine/AppDelegate.h"
#include "platform/linux/wayland/KGlobalAccelHotKeys.h"
#include "platform/linux/wayland/SwayConfigBindings.h"
#include "platform/linux/wayland/SwayHotKeys.h"
#include "platform/linux/wayland/WaylandBackends.h"
#include "platform/sim/SimPlatform.h"
#include "support/PlatformParts.h"
#include "support/ScopedEnv.h"
#include "support/qt/GnomeSettings.h"
#include "support/qt/PrivateBus.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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

// Asks for the combination and waits for the service's verdict: the registration, or null when refused.
std::unique_ptr<Subscription> request(HotKeys& hotKeys, std::uint32_t keyCode, std::uint32_t modifiers,
                                      std::uint32_t id = 1) {
    auto verdict = std::make_shared<std::optional<bool>>();
    auto key = hotKeys.requestHotKey(keyCode, modifiers, kSignature, id,
                                     [verdict](bool registered) { *verdict = registered; });
    waitUntil([&] { return verdict->has_value(); });
    return verdict->value_or(false) ? std::move(key) : nullptr;
}

// Whether Dorvo's KDE action is inactive: the service keeps its keys for the next run and sends no press.
bool kdeActionInactive(QDBusConnection bus) {
    QDBusMessage component = callGlobalAccel(bus, "getComponent", {QStringLiteral("app.dorvo.Dorvo")});
    if (component.type() != QDBusMessage::ReplyMessage) {
        return false;
    }
    QString path = qdbus_cast<QDBusObjectPath>(component.arguments().value(0)).path();
    QDBusMessage active =
        bus.call(QDBusMessage::createMethodCall(kGlobalAccel, path, "org.kde.kglobalaccel.Component", "isActive"),
                 QDBus::Block, 5000);
    return active.type() == QDBusMessage::ReplyMessage && !active.arguments().value(0).toBool();
}

const QStringList kDorvoAction{"app.dorvo.Dorvo", "DORV-1", "Dorvo", "Activate or pause Dorvo"};

class WaylandHotKeysTest : public ::testing::TestWithParam<HotKeyCompositor> {
protected:
    const Compositor& compositor() const { return GetParam().compositor; }

    std::unique_ptr<WaylandBackends> makeBackends(const QString& connectionName) {
        display_ = compositor().display().toUtf8();
        socket_ = compositor().swaySocket();
        return std::make_unique<WaylandBackends>(compositor().bus(connectionName), display_.constData(),
                                                 socket_.constData());
    }

    // Whether the compositor lets the keys go once the backends have done what was asked (sway: unbinding
    // them finds nothing; KDE: Dorvo's action is inactive and keeps its keys for the next run).
    bool keysAreReleased(const WaylandBackends* backends, const QString& swayKeys, int serviceKey) {
        if (backends != nullptr && !waitUntil([&] { return backends->hotKeysIdleForTesting(); })) {
            return false;
        }
        if (compositor().name == "sway") {
            return swaymsg(compositor(), {"unbindsym", swayKeys}).contains("Could not find binding");
        }
        QDBusConnection bus = compositor().bus("free");
        if (!waitUntil([&] { return kdeActionInactive(bus); })) {
            return false;
        }
        QDBusMessage reply = callGlobalAccel(bus, "shortcut", {kDorvoAction});
        return qdbus_cast<QList<int>>(reply.arguments().value(0)).contains(serviceKey);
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
// compositor lets the keys go (KDE keeps them with Dorvo's inactive action), and a new combination works.
TEST_P(WaylandHotKeysTest, AKeyPressFromAnotherKeyboardRunsTheHandlerUntilUnregistered) {
    auto backends = makeBackends("press");
    EXPECT_EQ(backends->hotKeyStatus().mechanism, GetParam().mechanism);
    HotKeys& hotKeys = backends->hotKeys();
    ASSERT_TRUE(hotKeys.available()) << backends->hotKeyStatus().whyNot;
    int presses = 0;
    auto handler = hotKeys.installHandler([&presses] { ++presses; });
    VirtualKeyboard keyboard(compositor().display());
    ASSERT_TRUE(keyboard.ready()) << keyboard.whyNot();

    auto space = request(hotKeys, kKeySpace, kControlOption, 1);
    ASSERT_TRUE(space);
    EXPECT_FALSE(request(hotKeys, kKeySpace, kControlOption, 2));
    ASSERT_TRUE(keyboard.press({keys::kLeftCtrl, keys::kLeftAlt, keys::kSpace}));
    EXPECT_TRUE(waitUntil([&] { return presses >= 1; })) << presses;
    ASSERT_TRUE(keyboard.press({keys::kLeftCtrl, keys::kLeftAlt, keys::kW}));
    ASSERT_TRUE(keyboard.press({keys::kLeftCtrl, keys::kLeftAlt, keys::kLeftShift, keys::kSpace}));
    ASSERT_TRUE(keyboard.press({keys::kLeftCtrl, keys::kLeftAlt, keys::kSpace}));
    settle();
    EXPECT_TRUE(waitUntil([&] { return presses >= 2; })) << presses;
    EXPECT_EQ(presses, 2);

    space.reset();
    EXPECT_TRUE(keysAreReleased(backends.get(), "Ctrl+Mod1+space", 0x04000000 | 0x08000000 | 0x20));
    auto shiftW = request(hotKeys, kKeyW, kControlOptionShift, 1);
    ASSERT_TRUE(shiftW);
    ASSERT_TRUE(keyboard.press({keys::kLeftCtrl, keys::kLeftAlt, keys::kSpace}));
    ASSERT_TRUE(keyboard.press({keys::kLeftCtrl, keys::kLeftAlt, keys::kLeftShift, keys::kW}));
    settle();
    EXPECT_TRUE(waitUntil([&] { return presses >= 3; })) << presses;
    EXPECT_EQ(presses, 3);

    // Destroying the backends takes the binding with them: nothing is left behind in the compositor.
    shiftW.reset();
    handler.reset();
    EXPECT_TRUE(keysAreReleased(backends.get(), "Ctrl+Mod1+Shift+w", 0x04000000 | 0x08000000 | 0x02000000 | 0x57));
    auto kept = request(hotKeys, kKeyW, kControlOption, 1);
    ASSERT_TRUE(kept);
    backends.reset();
    kept.reset();
    EXPECT_TRUE(keysAreReleased(nullptr, "Ctrl+Mod1+w", 0x04000000 | 0x08000000 | 0x57));
}

// Keys held down run the handler once, however long the compositor repeats them (KWin repeats the press at
// the keyboard's rate); the next press after the release runs it again.
TEST_P(WaylandHotKeysTest, HeldKeysRunTheHandlerOnce) {
    auto backends = makeBackends("hold");
    HotKeys& hotKeys = backends->hotKeys();
    ASSERT_TRUE(hotKeys.available()) << backends->hotKeyStatus().whyNot;
    int presses = 0;
    auto handler = hotKeys.installHandler([&presses] { ++presses; });
    auto key = request(hotKeys, kKeySpace, kControlOption, 1);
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
        EXPECT_FALSE(request(backends.hotKeys(), kKeyW, kControlOption, 1));
    }
    Compositor mutter{"mutter", "", ""};
    QByteArray display = mutter.display().toUtf8();
    WaylandBackends backends(mutter.bus("none-mutter"), display.constData(), "");
    // GNOME's settings are asked at start; their answers come from the event loop.
    int changes = 0;
    auto observation = backends.hotKeys().observeChanges([&changes] { ++changes; });
    ASSERT_TRUE(waitUntil([&] { return changes == 1; }));
    EXPECT_TRUE(backends.hotKeys().available()) << backends.hotKeyStatus().whyNot;
    EXPECT_EQ(backends.hotKeyStatus().mechanism, "org.gnome.settings-daemon.plugins.media-keys");
    EXPECT_TRUE(backends.hotKeys().needsAgreement());
    EXPECT_FALSE(request(backends.hotKeys(), kKeyW, kControlOption, 1));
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

    auto space = request(hotKeys, kKeySpace, kControlOption, 1);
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
    EXPECT_FALSE(request(hotKeys, kKeyW, kControlOption, 2));
    // The user's own binding is still there (unbinding finds it).
    EXPECT_TRUE(swaymsg(sway, {"unbindsym", "Ctrl+Mod1+w"}).contains("\"success\": true"));
    // Ours, bound again after that reload too, still works.
    ASSERT_TRUE(keyboard.press({keys::kLeftCtrl, keys::kLeftAlt, keys::kSpace}));
    EXPECT_TRUE(waitUntil([&] { return presses == 2; })) << presses;
}

// The user's configuration is read for the combination in every way sway lets one write it: modifier
// names and their aliases in any order, the key in either case, `set` variables, flags, bindsym blocks, every
// mode, bindcode with the key's code; other modifiers and other keys are not the combination.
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
        {"mode \"resize\" {\n  bindsym Ctrl+Mod1+w mode default\n}\n", controlAltW, true},
        {"mode --pango_markup \"on the clock\" {\n  bindsym {\n    Ctrl+Mod1+space mode default\n  }\n}\n",
         controlAltSpace, true},
        {"mode \"resize\" {\n  bindsym Left resize shrink width\n}\nbindsym Ctrl+Mod1+w exec foot\n", controlAltW,
         true},
        {"bindsym Ctrl+Mod1+\\\nw exec foot\n", controlAltW, true},
        {"# bindsym Ctrl+Mod1+w exec foot\n", controlAltW, false},
        {"input * {\n  xkb_layout us\n}\nbindsym Ctrl+Mod1+q exec foot\n", controlAltW, false},
        {"bar {\n  bindsym Ctrl+Mod1+w exec foot\n}\n", controlAltW, false},
        // X key codes: 25 is W and 65 Space on a US layout; 52 is Z there, and W on a French one.
        {"bindcode Ctrl+Mod1+25 exec foot\n", controlAltW, true},
        {"bindcode --release Ctrl+Mod1+65 exec foot\n", controlAltSpace, true},
        {"bindcode Ctrl+Mod1+52 exec foot\n", controlAltW, false},
        {"input type:keyboard xkb_layout fr\nbindcode Ctrl+Mod1+52 exec foot\n", controlAltW, true},
        {"bindcode Mod4+25 exec foot\n", controlAltW, false},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(swayConfigBinds(each.config, each.combination), each.binds) << each.config;
    }
}

// Includes are read the way sway reads them: globs, ~ and environment variables, `set` variables, paths
// relative to the including file's folder, includes of includes, each file once; a file that is not there is
// skipped, and an include that would run a command (unknown here) makes every combination count as bound.
TEST(WaylandSwayHotKeysTest, IncludedFilesAreReadAsSwayReadsThem) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const std::string folder = root.path().toStdString();
    auto write = [&](const std::string& name, const std::string& text) {
        QDir().mkpath(QFileInfo(QString::fromStdString(folder + "/" + name)).path());
        QFile file(QString::fromStdString(folder + "/" + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.data(), static_cast<qint64>(text.size()));
    };
    write("config.d/50-keys", "bindsym Ctrl+Mod1+w exec foot\ninclude ../more/*.conf\n");
    write("more/space.conf", "mode \"x\" {\n  bindsym $hyper+space nop\n}\ninclude ../config.d/*\n");
    write("home/.config/sway/extra", "bindcode Ctrl+Mod1+Shift+25 nop\n");
    const std::string homeFolder = folder + "/home";
    testing::ScopedEnv home("HOME", homeFolder.c_str());
    testing::ScopedEnv extra("DORVO_TEST_EXTRA", "extra");
    const HotKeyCombination controlAltW{HotKeyCombination::Key::W, true, true, false};
    const HotKeyCombination controlAltSpace{HotKeyCombination::Key::Space, true, true, false};
    const HotKeyCombination controlAltShiftW{HotKeyCombination::Key::W, true, true, true};
    struct Case {
        std::string config;
        HotKeyCombination combination;
        bool binds;
    };
    const Case cases[] = {
        {"include config.d/*\n", controlAltW, true},
        {"set $hyper Ctrl+Mod1\ninclude " + folder + "/config.d/*\n", controlAltSpace, true},
        {"set $dir config.d\ninclude $dir/50-keys\n", controlAltW, true},
        {"include config.d/*\n", controlAltShiftW, false},
        {"include ~/.config/sway/$DORVO_TEST_EXTRA\n", controlAltShiftW, true},
        {"include missing/*\ninclude nothing-here\n", controlAltW, false},
        {"include \"$(echo config.d/50-keys)\"\n", controlAltShiftW, true},
        // Two words are no include for sway.
        {"include config.d/50-keys more\n", controlAltW, false},
    };
    for (const Case& each : cases) {
        SwayConfigBindings bindings(each.config, folder + "/config");
        EXPECT_EQ(bindings.binds(each.combination), each.binds) << each.config;
    }
}

// A combination an included file binds (as Debian's /etc/sway/config.d/* are) is the user's: Dorvo refuses it
// and leaves the binding in place.
TEST(WaylandSwayHotKeysTest, ACombinationAnIncludedFileBindsIsLeftAlone) {
    Compositor sway{"sway", "", ""};
    QByteArray socket = sway.swaySocket();
    QString path = QJsonDocument::fromJson(swaymsg(sway, {"-t", "get_version", "-r"}).toUtf8())
                       .object()
                       .value("loaded_config_file_name")
                       .toString();
    QFile config(path);
    ASSERT_TRUE(config.open(QIODevice::ReadOnly)) << path.toStdString();
    QByteArray original = config.readAll();
    config.close();
    const QString included = QFileInfo(path).dir().filePath("dorvo-test-include.d/keys");
    struct Restore {
        QString path;
        QByteArray original;
        QString included;
        const Compositor& sway;
        ~Restore() {
            QFile file(path);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                file.write(original);
            }
            file.close();
            QFile::remove(included);
            QDir().rmdir(QFileInfo(included).path());
            swaymsg(sway, {"reload"});
        }
    } restore{path, original, included, sway};
    ASSERT_TRUE(QDir().mkpath(QFileInfo(included).path()));
    QFile keys(included);
    ASSERT_TRUE(keys.open(QIODevice::WriteOnly | QIODevice::Truncate));
    keys.write("bindsym Ctrl+Mod1+space exec true\n");
    keys.close();
    ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Append));
    config.write("\ninclude dorvo-test-include.d/*\n");
    config.close();
    ASSERT_TRUE(swaymsg(sway, {"reload"}).contains("\"success\": true"));

    SwayHotKeys hotKeys(socket.toStdString());
    ASSERT_TRUE(hotKeys.available()) << hotKeys.status().whyNot;
    EXPECT_FALSE(request(hotKeys, kKeySpace, kControlOption));
    auto w = request(hotKeys, kKeyW, kControlOption);
    EXPECT_TRUE(w);
    ASSERT_TRUE(waitUntil([&] { return hotKeys.idle(); }));
    // The user's binding is still there (unbinding finds it).
    EXPECT_TRUE(swaymsg(sway, {"unbindsym", "Ctrl+Mod1+space"}).contains("\"success\": true"));
}

// A blocking connection to sway's IPC socket, for the tests' own reads; -1 when it fails.
int connectToSway(const QByteArray& socket) {
    sockaddr_un address{};
    if (static_cast<std::size_t>(socket.size()) >= sizeof address.sun_path) {
        return -1;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socket.constData(), static_cast<std::size_t>(socket.size()));
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// sway's binding events, read raw from its IPC socket: what a press ran.
class BindingEvents {
public:
    explicit BindingEvents(const QByteArray& socket) : fd_(connectToSway(socket)) {
        const QByteArray payload = R"(["binding"])";
        QByteArray message = "i3-ipc";
        const std::uint32_t length = static_cast<std::uint32_t>(payload.size());
        const std::uint32_t type = 2;
        message.append(reinterpret_cast<const char*>(&length), sizeof length);
        message.append(reinterpret_cast<const char*>(&type), sizeof type);
        message.append(payload);
        subscribed_ = fd_ >= 0 &&
                      ::write(fd_, message.constData(), static_cast<std::size_t>(message.size())) == message.size() &&
                      next().contains("\"success\":true");
    }
    ~BindingEvents() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    BindingEvents(const BindingEvents&) = delete;
    BindingEvents& operator=(const BindingEvents&) = delete;
    bool subscribed() const { return subscribed_; }
    // The payload of the next message (empty when none came within 10 s), its blanks removed.
    QByteArray next() {
        auto fill = [this](qsizetype size) {
            while (buffer_.size() < size) {
                pollfd entry{fd_, POLLIN, 0};
                char chunk[4096];
                ssize_t n = 0;
                if (::poll(&entry, 1, 10000) <= 0 || (n = ::read(fd_, chunk, sizeof chunk)) <= 0) {
                    return false;
                }
                buffer_.append(chunk, n);
            }
            return true;
        };
        std::uint32_t length = 0;
        if (!fill(14)) {
            return {};
        }
        std::memcpy(&length, buffer_.constData() + 6, sizeof length);
        if (!fill(14 + static_cast<qsizetype>(length))) {
            return {};
        }
        QByteArray payload = buffer_.mid(14, length);
        buffer_.remove(0, 14 + length);
        return payload.replace(" ", "");
    }

private:
    int fd_ = -1;
    QByteArray buffer_;
    bool subscribed_ = false;
};

// A run killed while it holds the hot key (no destructor runs) leaves its binding in sway, where the key then
// does nothing; the next run removes it at start, recognised by the note the killed run left.
TEST(WaylandSwayHotKeysTest, ABindingAKilledRunLeftIsRemovedAtTheNextStart) {
    Compositor sway{"sway", "", ""};
    QByteArray socket = sway.swaySocket();
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    testing::ScopedEnv notes("XDG_RUNTIME_DIR", runtime.path().toUtf8().constData());
    QProcess holder;
    holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    holder.start(DORVO_HOTKEY_HOLDER, {"sway", QString::fromUtf8(socket)});
    ASSERT_TRUE(holder.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return holder.canReadLine(); }, std::chrono::seconds(20)));
    ASSERT_EQ(holder.readLine().trimmed().toStdString(), "registered");
    holder.kill();
    ASSERT_TRUE(holder.waitForFinished());
    EXPECT_EQ(holder.exitStatus(), QProcess::CrashExit);

    // The binding outlived the run: a press runs its nop.
    BindingEvents events(socket);
    ASSERT_TRUE(events.subscribed());
    VirtualKeyboard keyboard(sway.display());
    ASSERT_TRUE(keyboard.ready()) << keyboard.whyNot();
    ASSERT_TRUE(keyboard.press({keys::kLeftCtrl, keys::kLeftAlt, keys::kW}));
    EXPECT_TRUE(events.next().contains("nopdorvo-hotkey-"));

    SwayHotKeys nextRun(socket.toStdString());
    ASSERT_TRUE(nextRun.available()) << nextRun.status().whyNot;
    int cleared = 0;
    QObject::connect(&nextRun, &SwayHotKeys::leftoversCleared, [&cleared] { ++cleared; });
    ASSERT_TRUE(waitUntil([&] { return cleared == 1 && nextRun.idle(); }));
    EXPECT_TRUE(swaymsg(sway, {"unbindsym", "Ctrl+Mod1+w"}).contains("Could not find binding"));
    EXPECT_FALSE(QFile::exists(runtime.path() + "/dorvo/sway-hot-keys"));
}

// sway stopped (SIGSTOP) while Dorvo asks for the hot key: the request returns at once, the event loop keeps
// turning (a timer of the test fires while sway is still stopped), and once sway goes on the verdict comes.
TEST(WaylandSwayHotKeysTest, AStoppedSwayDoesNotStopTheEventLoop) {
    Compositor sway{"sway", "", ""};
    QByteArray socket = sway.swaySocket();
    SwayHotKeys hotKeys(socket.toStdString());
    ASSERT_TRUE(hotKeys.available()) << hotKeys.status().whyNot;
    ASSERT_TRUE(waitUntil([&] { return hotKeys.idle(); }));
    // sway's process, from its socket's peer.
    int peer = connectToSway(socket);
    ASSERT_GE(peer, 0);
    ucred credentials{};
    socklen_t size = sizeof credentials;
    ASSERT_EQ(::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &size), 0);
    ::close(peer);
    ASSERT_GT(credentials.pid, 0);
    struct Continue {
        pid_t pid;
        ~Continue() { ::kill(pid, SIGCONT); }
    } resume{credentials.pid};
    ASSERT_EQ(::kill(credentials.pid, SIGSTOP), 0);

    auto verdict = std::make_shared<std::optional<bool>>();
    bool verdictBeforeTimer = false;
    bool fired = false;
    auto key = hotKeys.requestHotKey(kKeyW, kControlOptionShift, kSignature, 1,
                                     [verdict](bool registered) { *verdict = registered; });
    EXPECT_FALSE(verdict->has_value());
    QTimer::singleShot(50, [&] {
        fired = true;
        verdictBeforeTimer = verdict->has_value();
        ::kill(credentials.pid, SIGCONT);
    });
    ASSERT_TRUE(waitUntil([&] { return fired; }));
    EXPECT_FALSE(verdictBeforeTimer);
    ASSERT_TRUE(waitUntil([&] { return verdict->has_value(); }));
    EXPECT_TRUE(verdict->value_or(false));
    key.reset();
    EXPECT_TRUE(waitUntil([&] { return hotKeys.idle(); }));
}

// sway stopped (SIGSTOP) from before Dorvo's start: the questions at start wait for sway while a timer of the
// test's own keeps firing, a registration waits for them, and once sway goes on the hot key is there and bound.
TEST(WaylandSwayHotKeysTest, AStoppedSwayAtStartDoesNotStopTheEventLoop) {
    Compositor sway{"sway", "", ""};
    QByteArray socket = sway.swaySocket();
    int peer = connectToSway(socket);
    ASSERT_GE(peer, 0);
    ucred credentials{};
    socklen_t size = sizeof credentials;
    ASSERT_EQ(::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &size), 0);
    ::close(peer);
    ASSERT_GT(credentials.pid, 0);
    struct Continue {
        pid_t pid;
        ~Continue() { ::kill(pid, SIGCONT); }
    } resume{credentials.pid};
    int ticks = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start();

    ASSERT_EQ(::kill(credentials.pid, SIGSTOP), 0);
    SwayHotKeys hotKeys(socket.toStdString(), std::string());
    int changes = 0;
    auto observation = hotKeys.observeChanges([&changes] { ++changes; });
    EXPECT_FALSE(hotKeys.checked());
    EXPECT_TRUE(hotKeys.available());
    std::optional<bool> verdict;
    auto key = hotKeys.requestHotKey(kKeyW, kControlOptionShift, kSignature, 1,
                                     [&verdict](bool registered) { verdict = registered; });
    ASSERT_TRUE(key);
    const int before = ticks;
    ASSERT_TRUE(waitUntil([&] { return ticks >= before + 10; }));
    EXPECT_FALSE(hotKeys.checked());
    EXPECT_FALSE(verdict.has_value());
    ::kill(credentials.pid, SIGCONT);
    ASSERT_TRUE(waitUntil([&] { return verdict.has_value(); }));
    EXPECT_TRUE(hotKeys.checked());
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(hotKeys.available()) << hotKeys.status().whyNot;
    EXPECT_TRUE(*verdict);
    key.reset();
    EXPECT_TRUE(waitUntil([&] { return hotKeys.idle(); }));
}

// sway's process, from its IPC socket's peer; 0 when it cannot be told.
pid_t swayPid(const QByteArray& socket) {
    int peer = connectToSway(socket);
    if (peer < 0) {
        return 0;
    }
    ucred credentials{};
    socklen_t size = sizeof credentials;
    const bool told = ::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0;
    ::close(peer);
    return told ? credentials.pid : 0;
}

// sway stopped (SIGSTOP) as Dorvo starts, in the two ways a busy sway refuses to take a connection at once: its queue
// of connections to accept is full (filled here by the test's own connections, so that Dorvo's connect fails with
// EAGAIN), or it takes the connection and leaves the questions at start unanswered past their bound (3 s). Neither
// is taken for "no sway": the event loop keeps turning (a timer of the test's own fires while sway is stopped), the
// hot key counts as there and the registration waits; once sway goes on, it is connected to again, and the hot key
// is bound.
TEST(WaylandSwayHotKeysTest, ABusySwayAtStartIsConnectedToAgain) {
    struct Case {
        const char* name;
        bool fillQueue;
        int stoppedMs;
    };
    const Case cases[] = {
        {"the connection queue is full", true, 300},
        {"the questions go unanswered past their bound", false, 3500},
    };
    Compositor sway{"sway", "", ""};
    QByteArray socket = sway.swaySocket();
    const pid_t pid = swayPid(socket);
    ASSERT_GT(pid, 0);
    struct Continue {
        pid_t pid;
        ~Continue() { ::kill(pid, SIGCONT); }
    } resume{pid};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);
        std::vector<int> fillers;
        bool full = false;
        if (c.fillQueue) {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, socket.constData(), static_cast<std::size_t>(socket.size()));
            for (int i = 0; i < 256 && !full; ++i) {
                int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
                ASSERT_GE(fd, 0);
                if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
                    fillers.push_back(fd);
                } else {
                    full = errno == EAGAIN;
                    ::close(fd);
                }
            }
            ASSERT_TRUE(full) << "sway's connection queue never filled";
        }

        SwayHotKeys hotKeys(socket.toStdString(), std::string());
        int changes = 0;
        auto observation = hotKeys.observeChanges([&changes] { ++changes; });
        std::optional<bool> verdict;
        auto key = hotKeys.requestHotKey(kKeyW, kControlOptionShift, kSignature, 1,
                                         [&verdict](bool registered) { verdict = registered; });
        ASSERT_TRUE(key);
        bool fired = false;
        bool waitingWhenFired = false;
        QTimer::singleShot(c.stoppedMs, [&] {
            fired = true;
            waitingWhenFired = hotKeys.available() && !hotKeys.checked() && !verdict.has_value();
            ::kill(pid, SIGCONT);
        });
        ASSERT_TRUE(waitUntil([&] { return fired; }));
        EXPECT_TRUE(waitingWhenFired);
        for (int fd : fillers) {
            ::close(fd);
        }
        ASSERT_TRUE(waitUntil([&] { return verdict.has_value(); }));
        EXPECT_TRUE(hotKeys.checked());
        EXPECT_TRUE(hotKeys.available()) << hotKeys.status().whyNot;
        EXPECT_EQ(changes, 1);
        EXPECT_TRUE(*verdict);
        key.reset();
        EXPECT_TRUE(waitUntil([&] { return hotKeys.idle(); }));
        EXPECT_TRUE(swaymsg(sway, {"unbindsym", "Ctrl+Mod1+Shift+w"}).contains("Could not find binding"));
    }
}

// A socket that is not sway's (it answers nothing sway would): the hot key turns out unavailable after start,
// and the registration that waited is dropped without a verdict.
TEST(WaylandSwayHotKeysTest, ASocketThatIsNotSwaysTurnsOutUnavailable) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string path = folder.filePath("not-sway.sock").toStdString();
    int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ASSERT_GE(server, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    ASSERT_EQ(::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(server, 4), 0);

    SwayHotKeys hotKeys(path, std::string());
    int changes = 0;
    auto observation = hotKeys.observeChanges([&changes] { ++changes; });
    std::optional<bool> verdict;
    auto key = hotKeys.requestHotKey(kKeyW, kControlOptionShift, kSignature, 1,
                                     [&verdict](bool registered) { verdict = registered; });
    // Whatever is asked, the other end answers nonsense and goes.
    std::vector<int> clients;
    ASSERT_TRUE(waitUntil([&] {
        int client = ::accept4(server, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client >= 0) {
            clients.push_back(client);
        }
        return clients.size() == 2;
    }));
    for (int client : clients) {
        const char nonsense[] = "not sway at all, not one frame";
        (void)::send(client, nonsense, sizeof nonsense, MSG_NOSIGNAL);
    }
    ASSERT_TRUE(waitUntil([&] { return hotKeys.checked(); }));
    EXPECT_FALSE(hotKeys.available());
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(verdict.has_value());
    for (int client : clients) {
        ::close(client);
    }
    ::close(server);
}

} // namespace
} // namespace dorvo

namespace dorvo {
namespace {

// On KDE another app may hold the combination: the service gives Dorvo's action none of its keys, the
// registration is refused, the other app keeps its shortcut and Dorvo leaves no action behind. Once the other
// app lets go, the combination is Dorvo's, and stays with Dorvo's inactive action after he quits.
TEST(WaylandKdeHotKeysTest, ACombinationAnotherAppHoldsIsRefusedUntilItIsFreed) {
    Compositor kwin{"kwin", "", ""};
    QDBusConnection bus = kwin.bus("held");
    callGlobalAccel(bus, "unRegister", {kDorvoAction});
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
        EXPECT_FALSE(request(hotKeys, kKeyW, kControlOption, 1));
        ASSERT_TRUE(waitUntil([&] { return hotKeys.idle(); }));
        QDBusMessage holder = callGlobalAccel(bus, "action", {controlAltW});
        EXPECT_EQ(qdbus_cast<QStringList>(holder.arguments().value(0)).value(0), "org.example.Other");
        // (An action the service kept without keys would answer [0].)
        QDBusMessage ours = callGlobalAccel(bus, "shortcut", {kDorvoAction});
        EXPECT_EQ(ours.type(), QDBusMessage::ReplyMessage);
        EXPECT_TRUE(qdbus_cast<QList<int>>(ours.arguments().value(0)).isEmpty());

        callGlobalAccel(bus, "unRegister", {other});
        auto key = request(hotKeys, kKeyW, kControlOption, 1);
        EXPECT_TRUE(key);
        holder = callGlobalAccel(bus, "action", {controlAltW});
        EXPECT_EQ(qdbus_cast<QStringList>(holder.arguments().value(0)).value(0), "app.dorvo.Dorvo");
    }
    EXPECT_TRUE(kdeActionInactive(bus));
    QDBusMessage kept = callGlobalAccel(bus, "shortcut", {kDorvoAction});
    EXPECT_EQ(qdbus_cast<QList<int>>(kept.arguments().value(0)), QList<int>{controlAltW});
    callGlobalAccel(bus, "unRegister", {kDorvoAction});
}

// Keys the user gave Dorvo's action in System Settings are the user's: the next registration keeps them (a
// press of them reaches Dorvo), quitting keeps them, and a change of Dorvo's own choice does not replace them.
// While the keys are still Dorvo's own choice, a new choice replaces them.
TEST(WaylandKdeHotKeysTest, KeysTheUserChangedStayTheUsers) {
    Compositor kwin{"kwin", "", ""};
    QDBusConnection bus = kwin.bus("users");
    callGlobalAccel(bus, "unRegister", {kDorvoAction});
    const int controlAltW = 0x04000000 | 0x08000000 | 0x57;
    const int controlAltSpace = 0x04000000 | 0x08000000 | 0x20;
    const int users = 0x04000000 | 0x08000000 | 0x02000000 | 0x20; // Ctrl+Alt+Shift+Space
    auto keysOfDorvo = [&] {
        return qdbus_cast<QList<int>>(callGlobalAccel(bus, "shortcut", {kDorvoAction}).arguments().value(0));
    };
    {
        KGlobalAccelHotKeys hotKeys(bus, true);
        auto w = request(hotKeys, kKeyW, kControlOption);
        ASSERT_TRUE(w);
        EXPECT_EQ(keysOfDorvo(), QList<int>{controlAltW});
        w.reset();
        // Dorvo's own choice changes: the keys follow.
        auto space = request(hotKeys, kKeySpace, kControlOption);
        ASSERT_TRUE(space);
        EXPECT_EQ(keysOfDorvo(), QList<int>{controlAltSpace});
    }
    // The user sets other keys in System Settings.
    callGlobalAccel(bus, "setShortcut",
                    {kDorvoAction, QVariant::fromValue(QList<int>{users}), QVariant::fromValue(4u)});
    ASSERT_EQ(keysOfDorvo(), QList<int>{users});

    KGlobalAccelHotKeys nextRun(bus, true);
    int presses = 0;
    auto handler = nextRun.installHandler([&presses] { ++presses; });
    auto key = request(nextRun, kKeyW, kControlOption);
    ASSERT_TRUE(key);
    EXPECT_EQ(keysOfDorvo(), QList<int>{users});
    VirtualKeyboard keyboard(kwin.display());
    ASSERT_TRUE(keyboard.ready()) << keyboard.whyNot();
    ASSERT_TRUE(keyboard.press({keys::kLeftCtrl, keys::kLeftAlt, keys::kLeftShift, keys::kSpace}));
    EXPECT_TRUE(waitUntil([&] { return presses == 1; })) << presses;
    key.reset();
    ASSERT_TRUE(waitUntil([&] { return nextRun.idle(); }));
    EXPECT_TRUE(kdeActionInactive(bus));
    EXPECT_EQ(keysOfDorvo(), QList<int>{users});
    callGlobalAccel(bus, "unRegister", {kDorvoAction});
}

// KWin, which serves KDE's global shortcuts, stopped (SIGSTOP) from Dorvo's start to after he quits: the bus says
// at start that the service runs, a registration waits for KWin while a timer of the test's own keeps firing, and
// the destruction sends the action's end without waiting for KWin, which settles it once it goes on.
TEST(WaylandKdeHotKeysTest, AStoppedServiceNeverHoldsTheEventLoop) {
    Compositor kwin{"kwin", "", ""};
    QDBusConnection bus = kwin.bus("stalled");
    callGlobalAccel(bus, "unRegister", {kDorvoAction});
    QDBusMessage owner = bus.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                                 "org.freedesktop.DBus", "GetConnectionUnixProcessID")
                                  << kGlobalAccel);
    const pid_t pid = static_cast<pid_t>(owner.arguments().value(0).toUInt());
    ASSERT_GT(pid, 0) << owner.errorMessage().toStdString();
    struct Continue {
        pid_t pid;
        ~Continue() { ::kill(pid, SIGCONT); }
    } resume{pid};
    int ticks = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start();

    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    std::optional<bool> verdict;
    {
        KGlobalAccelHotKeys hotKeys(bus, true);
        ASSERT_TRUE(waitUntil([&] { return hotKeys.checked(); }));
        ASSERT_TRUE(hotKeys.available()) << hotKeys.status().whyNot;
        auto key = hotKeys.requestHotKey(kKeyW, kControlOption, kSignature, 1,
                                         [&verdict](bool registered) { verdict = registered; });
        const int before = ticks;
        ASSERT_TRUE(waitUntil([&] { return ticks >= before + 10; }));
        EXPECT_FALSE(verdict.has_value());
        ::kill(pid, SIGCONT);
        ASSERT_TRUE(waitUntil([&] { return verdict.has_value(); }));
        EXPECT_TRUE(*verdict);
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    }
    ::kill(pid, SIGCONT);
    EXPECT_TRUE(kdeActionInactive(bus));
    callGlobalAccel(bus, "unRegister", {kDorvoAction});
}

// The shift engine on sway's real hot key (the rest of the platform simulated): the shortcut is bound only
// once the session is armed in the panel, and a press on the keyboard then starts a shift and the next one
// ends it.
TEST(WaylandSwayHotKeysTest, TheShortcutStartsAndEndsAShiftOnceArmed) {
    Compositor sway{"sway", "", ""};
    SwayHotKeys hotKeys(sway.swaySocket().toStdString());
    ASSERT_TRUE(hotKeys.available()) << hotKeys.status().whyNot;
    // An earlier test's run may have left the combination bound (its removal at quit unanswered on a busy
    // machine): it is removed at start, before the check below can tell Dorvo's binding from none.
    bool cleared = false;
    QObject::connect(&hotKeys, &SwayHotKeys::leftoversCleared, [&cleared] { cleared = true; });
    ASSERT_TRUE(waitUntil([&] { return cleared && hotKeys.idle(); }));
    SimPlatform sim;
    Platform platform = testing::withParts(sim.platform(), {.hotKeys = &hotKeys});
    std::shared_ptr<AppDelegate> controller = AppDelegate::create(platform);
    controller->applicationDidFinishLaunching();
    sim.runLoop().runDue();
    Preferences preferences = controller->preferences();
    preferences.hotkey = Shortcut::ControlOptionSpace;
    controller->setPreferences(preferences);
    EXPECT_EQ(controller->shortcutStatus(), "Activate Dorvo in his panel to allow shortcuts.");
    const QString unbound = swaymsg(sway, {"unbindsym", "Ctrl+Mod1+space"});
    EXPECT_TRUE(unbound.contains("Could not find binding")) << unbound.toStdString();

    sim.advance(0.01);
    sim.userInterface().showPopover();
    sim.userInterface().clickIn(EventWindow::Popover);
    controller->armFromPanel();
    // sway answers on the event loop: the status says so until then.
    EXPECT_EQ(controller->shortcutStatus(), "Setting up the shortcut…");
    EXPECT_TRUE(waitUntil([&] {
        return controller->shortcutStatus() == "Press ⌃⌥Space anywhere to activate or pause Dorvo.";
    })) << controller->shortcutStatus();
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
