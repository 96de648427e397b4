// SPDX-License-Identifier: GPL-3.0-or-later
// The pointer through the desktop portal's remote desktop, against the real xdg-desktop-portal and the test
// backend of tests/peers, whose consent answer each case chooses. On weston, where nothing else moves the
// pointer, the portal is the mechanism chosen. The last test runs the shift engine on it, the rest of the
// platform simulated.
#include "platform/linux/wayland/PortalRemoteDesktop.h"

#include "WaylandRig.h"
#include "engine/AppDelegate.h"
#include "platform/Accessibility.h"
#include "platform/PointerEvents.h"
#include "platform/linux/LinuxPlatformTexts.h"
#include "platform/linux/dbus/DBusNames.h"
#include "platform/linux/wayland/WaylandBackends.h"
#include "platform/sim/SimPlatform.h"
#include "support/PlatformParts.h"
#include "support/TempHome.h"
#include "support/qt/DesktopPeers.h"
#include "support/qt/PrivateBus.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QTimer>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

namespace dorvo {
namespace {

using testing::Compositor;
using testing::DesktopPeers;
using testing::PrivateBus;
using testing::waitUntil;

std::size_t seen(const PrivateBus& bus, const char* event) {
    return DesktopPeers::events(bus, "portal", event).size();
}

// A round trip through the portal to its backend: everything the portal was asked before has reached the
// backend once this returns (the backend answers in order).
void roundTrip(PrivateBus& bus) {
    bus.call(dbus::portal::kService, dbus::portal::kPath, "org.freedesktop.DBus.Properties", "Get",
             {QString(dbus::portal::kRemoteDesktopInterface), QString("AvailableDeviceTypes")});
}

// The texts the platform gives the views for what `backends` answers now.
PlatformTexts textsFor(const WaylandBackends& backends) {
    PlatformTexts texts;
    MechanismStatus pointer = backends.pointerStatus();
    useWaylandPointerTexts(texts, pointer.mechanism, pointer.available, pointer.whyNot, backends.moveCheck(),
                           backends.pointerKeepsConsent());
    useWaylandSessionTexts(texts, backends.hasPointerMechanism() && !backends.pointerHeldBack(), pointer,
                           backends.idleStatus(), backends.frontmostStatus());
    return texts;
}

// Where a test's portal keeps the user's answer: the bus's own folder, never the user's settings.
std::filesystem::path tokenFile(const PrivateBus& bus) {
    return std::filesystem::path(bus.folder().toStdString()) / "portal-restore-token";
}

bool mentions(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Granted: Dorvo's moves reach the backend with their exact deltas and the status names the portal; declined:
// nothing moves, the status says why, shifts go on without the pointer, and later moves ask nothing again.
// Either way the session is closed when Dorvo goes.
TEST(PortalRemoteDesktopTest, ConsentDecidesWhetherMovesAreSent) {
    struct Case {
        const char* consent;
        bool granted;
        const char* whyNot; // a part of the reason once answered (declined)
    };
    for (const Case& c : {Case{"grant", true, ""}, Case{"deny", false, "You declined"}}) {
        SCOPED_TRACE(c.consent);
        PrivateBus session{PrivateBus::Type::Session};
        ASSERT_TRUE(DesktopPeers::startPortal(session, {"--consent", c.consent}));
        Compositor weston{"weston", "", ""};
        QByteArray display = weston.display().toUtf8();
        auto backends = std::make_unique<WaylandBackends>(session.connection(), display.constData());
        // The portal's offer is read without waiting for it.
        ASSERT_TRUE(waitUntil([&] { return backends->hasPointerMechanism(); }));

        // Before anything is asked the portal is the way, and nothing has been asked yet.
        MechanismStatus before = backends->pointerStatus();
        EXPECT_TRUE(before.available) << before.whyNot;
        EXPECT_EQ(before.mechanism, dbus::portal::kRemoteDesktopInterface);
        EXPECT_TRUE(backends->pointerAsksConsent());
        EXPECT_EQ(seen(session, "rd-create"), 0u);
        // The permission prompt tells of the desktop's own dialog, and that this portal (version 1, Debian 12's)
        // keeps no answer.
        EXPECT_FALSE(backends->pointerKeepsConsent());
        for (const std::string& text :
             {textsFor(*backends).permissionNote, textsFor(*backends).permissionGrantedText}) {
            EXPECT_TRUE(mentions(text, "dialog of its own")) << text;
            EXPECT_TRUE(mentions(text, "keeps no answer")) << text;
        }

        // A shift that moves the pointer begins: the desktop asks, and meanwhile nothing claims to move it.
        auto watch = backends->pointerEvents().watchInput();
        EXPECT_TRUE(backends->pointerHeldBack());
        EXPECT_FALSE(backends->pointerStatus().available);
        EXPECT_NE(backends->pointerStatus().whyNot.find("Waiting for your consent"), std::string::npos)
            << backends->pointerStatus().whyNot;
        EXPECT_FALSE(backends->accessibility().hasPointerMechanism());
        EXPECT_FALSE(backends->accessibility().isProcessTrusted());
        EXPECT_FALSE(backends->pointerEvents().makeMouseMovedBy({10, -10}));
        EXPECT_TRUE(mentions(textsFor(*backends).pointerUnavailableStatus, "without nudging. Waiting for your consent"))
            << textsFor(*backends).pointerUnavailableStatus;

        ASSERT_TRUE(waitUntil([&] { return seen(session, "rd-start") == 1; }));
        ASSERT_TRUE(waitUntil([&] {
            return backends->pointerStatus().available || !backends->pointerStatus().whyNot.starts_with("Waiting");
        }));
        EXPECT_EQ(DesktopPeers::events(session, "portal", "rd-select").back()["types"].toInt(), 2);
        MechanismStatus answered = backends->pointerStatus();
        EXPECT_EQ(answered.available, c.granted) << answered.whyNot;
        EXPECT_EQ(answered.mechanism, dbus::portal::kRemoteDesktopInterface);
        EXPECT_EQ(backends->pointerHeldBack(), !c.granted);
        EXPECT_EQ(backends->accessibility().hasPointerMechanism(), c.granted);
        EXPECT_EQ(backends->accessibility().isProcessTrusted(), c.granted);
        EXPECT_NE(answered.whyNot.find(c.whyNot), std::string::npos) << answered.whyNot;
        if (!c.granted) {
            PlatformTexts texts = textsFor(*backends);
            EXPECT_TRUE(mentions(texts.pointerUnavailableStatus, "You declined")) << texts.pointerUnavailableStatus;
            EXPECT_TRUE(texts.pointerUnavailableText.starts_with(answered.whyNot)) << texts.pointerUnavailableText;
        }

        PointerEvents& pointer = backends->pointerEvents();
        if (c.granted) {
            // One at a time: the portal hands calls to its backend from several threads, so quick moves may
            // arrive in another order (their sum is the same).
            std::string created =
                DesktopPeers::events(session, "portal", "rd-create")[0]["session"].toString().toStdString();
            std::size_t count = 0;
            for (DisplayPoint delta : {DisplayPoint{5, -3}, DisplayPoint{-5, 3}, DisplayPoint{0.5, 2}}) {
                std::optional<PointerMove> move = pointer.makeMouseMovedBy(delta);
                ASSERT_TRUE(move);
                pointer.post(*move);
                ASSERT_TRUE(waitUntil([&] { return seen(session, "rd-motion") == count + 1; }));
                QJsonObject motion = DesktopPeers::events(session, "portal", "rd-motion")[count++];
                EXPECT_DOUBLE_EQ(motion["dx"].toDouble(), delta.x);
                EXPECT_DOUBLE_EQ(motion["dy"].toDouble(), delta.y);
                EXPECT_EQ(motion["session"].toString().toStdString(), created);
            }
            EXPECT_TRUE(backends->pointerStatus().available);
        } else {
            // Moves are refused here, and neither they nor a new shift open a second dialog.
            pointer.post(PointerMove{.to = {}, .by = DisplayPoint{5, 0}});
            watch.reset();
            watch = pointer.watchInput();
            pointer.post(PointerMove{.to = {}, .by = DisplayPoint{-5, 0}});
            roundTrip(session);
            EXPECT_EQ(seen(session, "rd-create"), 1u);
            EXPECT_EQ(seen(session, "rd-motion"), 0u);
            EXPECT_FALSE(backends->pointerStatus().available);
        }

        // Dorvo goes: the session (if one stands) is closed at the portal, which closes it at the backend.
        watch.reset();
        backends.reset();
        if (c.granted) {
            EXPECT_TRUE(waitUntil([&] { return seen(session, "rd-close") == 1; }));
        } else {
            roundTrip(session);
            EXPECT_EQ(seen(session, "rd-motion"), 0u);
        }
    }
}

// A granted session lives while moves are wanted and ends when they stop (after the linger spell, here none);
// the next shift asks again. A session the desktop ends is noticed: the status says so and nothing asks again
// on its own until asked to.
TEST(PortalRemoteDesktopTest, SessionEndsWithTheMovesAndWhenTheDesktopEndsIt) {
    PrivateBus session{PrivateBus::Type::Session};
    ASSERT_TRUE(DesktopPeers::startPortal(session, {"--consent", "grant"}));
    PortalRemoteDesktop portal(session.connection(), tokenFile(session));
    ASSERT_TRUE(waitUntil([&] { return portal.offered(); }));
    int changes = 0;
    portal.onChange([&] { ++changes; });

    // A first move asks rather than moves.
    EXPECT_FALSE(portal.moveBy(1, 1));
    EXPECT_EQ(portal.state(), PortalRemoteDesktop::State::Asking);
    EXPECT_FALSE(portal.moveBy(1, 1));
    ASSERT_TRUE(waitUntil([&] { return portal.state() == PortalRemoteDesktop::State::Running; }));
    EXPECT_GE(changes, 1);
    EXPECT_EQ(seen(session, "rd-create"), 1u);

    // Moves stop being wanted: the session is closed (at once here).
    portal.setMovesWanted(true);
    EXPECT_TRUE(portal.moveBy(3, 4));
    portal.setLingerSecondsForTesting(0);
    portal.setMovesWanted(false);
    ASSERT_TRUE(waitUntil([&] { return seen(session, "rd-close") == 1; }));
    EXPECT_EQ(portal.state(), PortalRemoteDesktop::State::Idle);
    EXPECT_TRUE(portal.status().available);

    // The next shift asks again; then the desktop ends the session.
    portal.setMovesWanted(true);
    ASSERT_TRUE(waitUntil([&] { return portal.state() == PortalRemoteDesktop::State::Running; }));
    EXPECT_EQ(seen(session, "rd-create"), 2u);
    session.call("org.freedesktop.impl.portal.desktop.test", "/org/dorvo/test", "org.dorvo.test.RemoteDesktop",
                 "EndSessions");
    ASSERT_TRUE(waitUntil([&] { return portal.state() == PortalRemoteDesktop::State::Ended; }));
    EXPECT_TRUE(portal.heldBack());
    EXPECT_FALSE(portal.status().available);
    EXPECT_NE(portal.status().whyNot.find("ended"), std::string::npos) << portal.status().whyNot;
    EXPECT_FALSE(portal.moveBy(1, 0));
    portal.setMovesWanted(false);
    portal.setMovesWanted(true);
    roundTrip(session);
    EXPECT_EQ(seen(session, "rd-create"), 2u);

    // Only an explicit request asks again.
    portal.askAgain();
    ASSERT_TRUE(waitUntil([&] { return portal.state() == PortalRemoteDesktop::State::Running; }));
    EXPECT_EQ(seen(session, "rd-create"), 3u);
}

// The pointer lost to the user's answer (the dialog declined) or to the desktop (it ended the session): every
// change reaches the permission's observers from the main loop without anyone asking, as the engine relies on
// to follow at once; nothing asks again on its own; the user's next start of a shift by hand asks once more
// (one more dialog), and the grant given there lets the moves through.
TEST(PortalRemoteDesktopTest, AHandStartAsksOnceMoreAfterThePointerWasLost) {
    struct Case {
        const char* name;
        const char* firstConsent;
        const char* whyNot;
    };
    for (const Case& c : {Case{"declined", "deny", "You declined"}, Case{"ended by the desktop", "grant", "ended"}}) {
        SCOPED_TRACE(c.name);
        PrivateBus session{PrivateBus::Type::Session};
        ASSERT_TRUE(DesktopPeers::startPortal(session, {"--consent", c.firstConsent}));
        Compositor weston{"weston", "", ""};
        QByteArray display = weston.display().toUtf8();
        WaylandBackends backends(session.connection(), display.constData());
        ASSERT_TRUE(waitUntil([&] { return backends.hasPointerMechanism(); }));
        Accessibility& permission = backends.accessibility();
        PointerEvents& pointer = backends.pointerEvents();
        // What the observers were last told, read when they were told.
        int changes = 0;
        bool toldMechanism = true;
        bool toldTrusted = true;
        std::string toldWhyNot;
        auto observation = permission.observeChanges([&] {
            ++changes;
            toldMechanism = permission.hasPointerMechanism();
            toldTrusted = permission.isProcessTrusted();
            toldWhyNot = backends.pointerStatus().whyNot;
        });
        auto setConsent = [&session](const char* consent) {
            session.call("org.freedesktop.impl.portal.desktop.test", "/org/dorvo/test", "org.dorvo.test.RemoteDesktop",
                         "SetConsent", {QString(consent)});
        };

        // A shift that moves the pointer begins: the dialog opens, and the observers hear of it.
        auto watch = pointer.watchInput();
        ASSERT_TRUE(waitUntil([&] { return changes >= 1; }));
        EXPECT_FALSE(toldMechanism);
        if (std::string(c.firstConsent) == "grant") {
            ASSERT_TRUE(waitUntil([&] { return toldTrusted; })) << toldWhyNot;
            session.call("org.freedesktop.impl.portal.desktop.test", "/org/dorvo/test", "org.dorvo.test.RemoteDesktop",
                         "EndSessions");
        }
        ASSERT_TRUE(waitUntil([&] { return mentions(toldWhyNot, c.whyNot); })) << toldWhyNot;
        EXPECT_FALSE(toldMechanism);
        EXPECT_FALSE(permission.hasPointerMechanism());
        EXPECT_FALSE(permission.isProcessTrusted());
        EXPECT_TRUE(mentions(toldWhyNot, "when you next start a shift yourself")) << toldWhyNot;
        EXPECT_EQ(seen(session, "rd-dialog"), 1u);

        // Nothing asks again on its own: moves wanted again (the shift goes on), moves tried.
        watch.reset();
        watch = pointer.watchInput();
        pointer.post(PointerMove{.to = {}, .by = DisplayPoint{5, 0}});
        roundTrip(session);
        EXPECT_EQ(seen(session, "rd-dialog"), 1u);
        EXPECT_EQ(seen(session, "rd-create"), 1u);

        // The user starts a shift by hand, and allows the pointer this time: the dialog opens once more at once,
        // nothing claims the pointer meanwhile, and once granted the shift's moves arrive.
        watch.reset();
        setConsent("grant");
        const int before = changes;
        permission.shiftStartedByHand();
        EXPECT_FALSE(permission.hasPointerMechanism());
        EXPECT_FALSE(permission.isProcessTrusted());
        EXPECT_TRUE(mentions(backends.pointerStatus().whyNot, "Waiting for your consent"))
            << backends.pointerStatus().whyNot;
        ASSERT_TRUE(waitUntil([&] { return seen(session, "rd-dialog") == 2; }));
        ASSERT_TRUE(waitUntil([&] { return toldTrusted && changes > before; })) << toldWhyNot;
        EXPECT_TRUE(toldMechanism);
        EXPECT_TRUE(permission.isProcessTrusted());
        watch = pointer.watchInput();
        std::optional<PointerMove> move = pointer.makeMouseMovedBy({4, -2});
        ASSERT_TRUE(move);
        pointer.post(*move);
        ASSERT_TRUE(waitUntil([&] { return seen(session, "rd-motion") == 1; }));
        QJsonObject motion = DesktopPeers::events(session, "portal", "rd-motion")[0];
        EXPECT_DOUBLE_EQ(motion["dx"].toDouble(), 4);
        EXPECT_DOUBLE_EQ(motion["dy"].toDouble(), -2);

        // A hand start while the grant stands asks nothing.
        permission.shiftStartedByHand();
        roundTrip(session);
        EXPECT_EQ(seen(session, "rd-dialog"), 2u);
        EXPECT_EQ(seen(session, "rd-create"), 2u);
        watch.reset();
    }
}

// Dorvo going while the desktop's dialog is still open withdraws the question, so no dialog outlives him, and
// closes the session it was for.
TEST(PortalRemoteDesktopTest, GoingWhileTheDialogIsOpenWithdrawsIt) {
    PrivateBus session{PrivateBus::Type::Session};
    ASSERT_TRUE(DesktopPeers::startPortal(session, {"--consent", "grant", "--consent-delay-ms", "600000"}));
    auto portal = std::make_unique<PortalRemoteDesktop>(session.connection(), tokenFile(session));
    ASSERT_TRUE(waitUntil([&] { return portal->offered(); }));
    portal->setMovesWanted(true);
    EXPECT_EQ(portal->state(), PortalRemoteDesktop::State::Asking);
    // The dialog is up once the portal has handed Start to its backend.
    ASSERT_TRUE(waitUntil([&] { return seen(session, "rd-dialog") == 1; }));
    EXPECT_EQ(portal->state(), PortalRemoteDesktop::State::Asking);
    portal.reset();
    EXPECT_TRUE(waitUntil([&] { return seen(session, "rd-request-close") == 1 && seen(session, "rd-close") == 1; }))
        << seen(session, "rd-request-close") << " " << seen(session, "rd-close");
    EXPECT_EQ(seen(session, "rd-start"), 0u);
}

// A portal that starts after Dorvo (on the first call of another app) is taken up: until then nothing claims a
// way to move the pointer; once it runs the change is told and it is the way, and a move asks the user.
TEST(PortalRemoteDesktopTest, APortalThatStartsLaterIsTakenUp) {
    PrivateBus session{PrivateBus::Type::Session};
    Compositor weston{"weston", "", ""};
    QByteArray display = weston.display().toUtf8();
    auto backends = std::make_unique<WaylandBackends>(session.connection(), display.constData());
    int changes = 0;
    auto observation = backends->accessibility().observeChanges([&] { ++changes; });

    EXPECT_FALSE(backends->hasPointerMechanism());
    EXPECT_FALSE(backends->accessibility().hasPointerMechanism());
    EXPECT_FALSE(backends->pointerAsksConsent());
    EXPECT_TRUE(mentions(backends->pointerStatus().whyNot, "no remote desktop portal"))
        << backends->pointerStatus().whyNot;

    ASSERT_TRUE(DesktopPeers::startPortal(session, {"--consent", "grant"}));
    ASSERT_TRUE(waitUntil([&] { return backends->accessibility().hasPointerMechanism(); }));
    EXPECT_GE(changes, 1);
    MechanismStatus now = backends->pointerStatus();
    EXPECT_TRUE(now.available) << now.whyNot;
    EXPECT_EQ(now.mechanism, dbus::portal::kRemoteDesktopInterface);
    EXPECT_TRUE(backends->pointerAsksConsent());

    auto watch = backends->pointerEvents().watchInput();
    EXPECT_TRUE(waitUntil([&] { return seen(session, "rd-start") == 1; }));
    EXPECT_TRUE(waitUntil([&] { return backends->accessibility().isProcessTrusted(); }));
}

// The portal's remote desktop of version 2 (xdg-desktop-portal 1.18 and later; a stand-in here, as Debian 12's
// portal is version 1): the user's "Allow" is kept. Dorvo asks with persist_mode 2, keeps the restore token in a
// file only the owner can read, and offers it at the next session, in this run or the next, which then starts
// without the dialog. A token the portal no longer honours (the user withdrew the answer) brings the dialog back,
// and a "no" there forgets the kept answer. The texts say that the answer is kept.
TEST(PortalRemoteDesktopTest, VersionTwoKeepsTheUsersAnswer) {
    PrivateBus session{PrivateBus::Type::Session};
    ASSERT_TRUE(session.startPeer(
        "/usr/bin/python3",
        {DesktopPeers::peersFolder() + "/remote_desktop_portal_v2.py", session.folder() + "/portal-v2.jsonl"},
        dbus::portal::kService));
    auto events = [&](const char* event) { return DesktopPeers::events(session, "portal-v2", event); };
    const std::filesystem::path file = tokenFile(session);
    auto kept = [&] { return testing::readText(file); };
    auto restartSession = [](PortalRemoteDesktop& portal) {
        portal.setLingerSecondsForTesting(0);
        portal.setMovesWanted(false);
        EXPECT_TRUE(waitUntil([&] { return portal.state() == PortalRemoteDesktop::State::Idle; }));
        portal.setMovesWanted(true);
    };

    std::string second;
    {
        PortalRemoteDesktop portal(session.connection(), file);
        ASSERT_TRUE(waitUntil([&] { return portal.offered(); }));
        EXPECT_EQ(portal.version(), 2u);
        EXPECT_TRUE(portal.keepsAnswer());
        portal.setMovesWanted(true);
        ASSERT_TRUE(waitUntil([&] { return portal.state() == PortalRemoteDesktop::State::Running; }));
        QJsonObject asked = events("select").at(0)["options"].toObject();
        EXPECT_EQ(asked["persist_mode"].toInt(), 2);
        EXPECT_EQ(asked["types"].toInt(), 2);
        EXPECT_FALSE(asked.contains("restore_token"));
        EXPECT_TRUE(events("start").at(0)["dialog"].toBool());
        std::string first = events("start").at(0)["token"].toString().toStdString();
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(kept(), first + "\n");
        EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

        // The next session of the same run offers the token and asks nothing.
        restartSession(portal);
        ASSERT_TRUE(waitUntil([&] { return portal.state() == PortalRemoteDesktop::State::Running; }));
        EXPECT_EQ(events("select").at(1)["options"].toObject()["restore_token"].toString().toStdString(), first);
        EXPECT_FALSE(events("start").at(1)["dialog"].toBool());
        second = events("start").at(1)["token"].toString().toStdString();
        EXPECT_EQ(kept(), second + "\n");
    }

    // The next run of the program offers the kept token too.
    PortalRemoteDesktop portal(session.connection(), file);
    ASSERT_TRUE(waitUntil([&] { return portal.offered(); }));
    portal.setMovesWanted(true);
    ASSERT_TRUE(waitUntil([&] { return portal.state() == PortalRemoteDesktop::State::Running; }));
    EXPECT_EQ(events("select").at(2)["options"].toObject()["restore_token"].toString().toStdString(), second);
    EXPECT_FALSE(events("start").at(2)["dialog"].toBool());

    // The user withdraws the answer in the desktop's settings: the stale token brings the dialog back; declined
    // there, the kept answer is gone.
    session.call(dbus::portal::kService, "/org/dorvo/test", "org.dorvo.test.RemoteDesktop", "Revoke");
    session.call(dbus::portal::kService, "/org/dorvo/test", "org.dorvo.test.RemoteDesktop", "SetConsent",
                 {QString("deny")});
    restartSession(portal);
    ASSERT_TRUE(waitUntil([&] { return portal.state() == PortalRemoteDesktop::State::Declined; }));
    EXPECT_TRUE(events("start").at(3)["dialog"].toBool());
    EXPECT_FALSE(std::filesystem::exists(file));

    // The texts say that the answer is kept.
    PlatformTexts texts;
    useWaylandPointerTexts(texts, dbus::portal::kRemoteDesktopInterface, true, "", WaylandMoveCheck::Counter,
                           portal.keepsAnswer());
    EXPECT_TRUE(mentions(texts.permissionNote, "keeps your answer")) << texts.permissionNote;
    EXPECT_TRUE(mentions(texts.permissionGrantedText, "keeps your answer")) << texts.permissionGrantedText;
}

// With the portal stopped (SIGSTOP) as Dorvo starts and while a shift wants the pointer, nothing waits for it: a
// timer of the test's own keeps firing. The portal is never started on Dorvo's account either: one that is not
// running is not offered, and the bus is not asked to start it.
TEST(PortalRemoteDesktopTest, AStoppedPortalNeverHoldsTheEventLoop) {
    PrivateBus session{PrivateBus::Type::Session};
    ASSERT_TRUE(DesktopPeers::startPortal(session, {"--consent", "grant"}));
    session.signalPeers(SIGSTOP);
    constexpr int kTicks = 40;
    int ticks = 0;
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<PortalRemoteDesktop> portal;
    QTimer timer;
    timer.setInterval(25);
    // Each tick starts the backend anew (each start reads the portal's offer) and asks what a shift asks.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        portal = std::make_unique<PortalRemoteDesktop>(session.connection(), tokenFile(session));
        portal->setMovesWanted(true);
        (void)portal->status();
        portal->moveBy(1, 0);
    });
    timer.start();
    bool fired = waitUntil([&] { return ticks >= kTicks; }, std::chrono::seconds(60));
    qint64 elapsedMs = clock.elapsed();
    timer.stop();
    session.signalPeers(SIGCONT);
    ASSERT_TRUE(fired) << ticks;
    // A property read that waited for the portal would have taken two seconds each: 80 s in all.
    EXPECT_LT(elapsedMs, 30000) << ticks;
    portal.reset();

    // A portal that can be started by the bus but is not running stays unstarted and unoffered.
    PrivateBus idle{PrivateBus::Type::Session};
    QFile service(idle.servicesFolder() + "/org.freedesktop.portal.Desktop.service");
    ASSERT_TRUE(service.open(QIODevice::WriteOnly));
    service.write(QString("[D-BUS Service]\nName=org.freedesktop.portal.Desktop\nExec=/bin/sh -c 'touch %1/started'\n")
                      .arg(idle.folder())
                      .toUtf8());
    service.close();
    PortalRemoteDesktop unstarted(idle.connection(), tokenFile(idle));
    int changes = 0;
    unstarted.onChange([&] { ++changes; });
    ASSERT_TRUE(waitUntil([&] { return changes >= 1; }));
    EXPECT_FALSE(unstarted.offered());
    EXPECT_FALSE(QFile::exists(idle.folder() + "/started"));
}

// The shift engine on the portal's pointer (the rest of the platform simulated, on virtual time): while the
// dialog is open and after it was declined, the shift keeps the session awake and never says it nudges, and
// the engine hears each answer without waiting for its automation tick; nothing but the user's next start of
// a shift by hand opens the dialog again; once that one is granted, weston (which reports no input) still gets
// no nudge, and the status says why.
TEST(PortalEngineTest, TheEngineFollowsTheDialogAndAsksAgainOnlyWhenTheUserStarts) {
    PrivateBus session{PrivateBus::Type::Session};
    ASSERT_TRUE(DesktopPeers::startPortal(session, {"--consent", "deny"}));
    Compositor weston{"weston", "", ""};
    QByteArray display = weston.display().toUtf8();
    WaylandBackends backends(session.connection(), display.constData());
    ASSERT_TRUE(waitUntil([&] { return backends.hasPointerMechanism(); }));
    SimPlatform sim;
    Platform platform = testing::withParts(
        sim.platform(), {.pointerEvents = &backends.pointerEvents(), .accessibility = &backends.accessibility()});
    std::shared_ptr<AppDelegate> controller = AppDelegate::create(platform);
    controller->applicationDidFinishLaunching();
    sim.runLoop().runDue();
    Preferences preferences = controller->preferences();
    preferences.mode = Mode::Wiggle;
    controller->setPreferences(preferences);
    controller->setInterval(5);
    auto startOrStopByHand = [&] {
        sim.advance(0.01);
        sim.userInterface().showPopover();
        sim.userInterface().clickIn(EventWindow::Popover);
        controller->toggleRunning();
    };
    const std::string& withoutNudging = sim.texts().pointerUnavailableStatus;
    // The engine reads the permission again (and tells its views) each time it hears of a change; while virtual
    // time stands still nothing else makes it read.
    int reads = 0;
    auto views = controller->subscribe([&reads](ObservableProperty property) {
        if (property == ObservableProperty::Trusted) {
            ++reads;
        }
    });

    // The user starts a shift: the dialog opens; the engine hears of it, and within one coalesced reconcile the
    // shift holds the session awake without claiming moves.
    startOrStopByHand();
    ASSERT_TRUE(controller->hasSession());
    int before = reads;
    ASSERT_TRUE(waitUntil([&] { return reads > before; }));
    EXPECT_FALSE(controller->pointerMechanism());
    sim.advance(0.15);
    EXPECT_TRUE(controller->running());
    EXPECT_EQ(controller->statusText(), withoutNudging);
    EXPECT_EQ(sim.powerManagement().held().size(), 1u);

    // Declined: the engine hears it, the shift goes on without nudging, and nothing asks again on its own.
    before = reads;
    ASSERT_TRUE(waitUntil([&] { return seen(session, "rd-start") == 1 && reads > before; }));
    EXPECT_TRUE(mentions(backends.pointerStatus().whyNot, "You declined")) << backends.pointerStatus().whyNot;
    sim.advance(31); // coalesced reconcile, automation ticks and movement steps
    roundTrip(session);
    EXPECT_TRUE(controller->running());
    EXPECT_EQ(controller->statusText(), withoutNudging);
    EXPECT_EQ(seen(session, "rd-dialog"), 1u);
    EXPECT_EQ(seen(session, "rd-motion"), 0u);

    // The user stops, then starts a shift again and allows the pointer this time: the dialog opens once more,
    // the status stays honest while it is open, and once granted the nudges arrive at the movement's pace.
    startOrStopByHand();
    ASSERT_FALSE(controller->hasSession());
    session.call("org.freedesktop.impl.portal.desktop.test", "/org/dorvo/test", "org.dorvo.test.RemoteDesktop",
                 "SetConsent", {QString("grant")});
    startOrStopByHand();
    ASSERT_TRUE(controller->hasSession());
    EXPECT_EQ(controller->statusText(), withoutNudging);
    ASSERT_TRUE(waitUntil([&] { return seen(session, "rd-dialog") == 2; }));
    ASSERT_TRUE(waitUntil([&] { return controller->trusted() && controller->pointerMechanism(); }));
    sim.advance(0.15);
    EXPECT_EQ(controller->statusText(), "Dorvo's on the clock.");
    EXPECT_TRUE(sim.powerManagement().held().empty());
    // Weston reports no input at all: the user's input is unknown there, so the movement step sends no nudge
    // (one could land while the user works) and says why.
    sim.advance(5);
    roundTrip(session);
    EXPECT_EQ(seen(session, "rd-motion"), 0u);
    EXPECT_EQ(controller->statusText(), sim.texts().inputUnknownStatus);
    EXPECT_EQ(seen(session, "rd-create"), 2u);

    startOrStopByHand();
    EXPECT_FALSE(controller->hasSession());
    controller->applicationWillTerminate();
    controller.reset();
}

} // namespace
} // namespace dorvo
