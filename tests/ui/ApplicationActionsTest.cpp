// SPDX-License-Identifier: GPL-3.0-or-later
// The application's actions over a private session bus, as scripts and key bindings send them (gapplication, or a
// plain call), reaching the controller on the simulated platform the way the program wires them.
#include "menubar/SingleInstance.h"
#include "support/EngineFixture.h"
#include "support/qt/PrivateBus.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace dorvo::testing {
namespace {

class ApplicationActionsTest : public EngineFixture {
protected:
    void SetUp() override {
        launch();
        useMode(Mode::QuietKeepAwake);
        controller->setShift(90);
        ASSERT_TRUE(running.claim(bus.connection(), [this] {
            // As the program brings its panel up for a plain launch: opened, never closed.
            ++panelRequests;
            if (!sim.userInterface().popoverShown()) {
                controller->openPanel();
            }
        }));
        running.onAction([this](const ApplicationAction& action) {
            return action.control && controller->scriptedControl(*action.control, action.minutes);
        });
    }

    struct Run {
        int exitCode = -1;
        std::string errors;
    };

    // `gapplication action app.dorvo.Dorvo <words>` on the test's bus, as a key binding runs it.
    Run gapplication(const QStringList& words) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral("gapplication"),
                      QStringList{QStringLiteral("action"), SingleInstance::busName} + words);
        // The reply comes from the listener's thread, the action's effect from this one's event loop.
        bool ended = waitUntil([&process] { return process.state() == QProcess::NotRunning; });
        Run run;
        if (ended && process.exitStatus() == QProcess::NormalExit) {
            run.exitCode = process.exitCode();
        }
        run.errors = process.readAllStandardError().toStdString();
        return run;
    }

    // Runs an action that must be accepted, and waits until the main thread has taken it: a `settings` request
    // sent after it has opened the settings window (requests are taken in order).
    void act(const QStringList& words) {
        Run run = gapplication(words);
        ASSERT_EQ(run.exitCode, 0) << words.join(' ').toStdString() << ": " << run.errors;
        settled();
    }

    void settled() {
        int shows = sim.userInterface().settingsWindowShows();
        QDBusMessage reply = activateAction(QStringLiteral("settings"), {});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        ASSERT_TRUE(waitUntil([&] { return sim.userInterface().settingsWindowShows() == shows + 1; }));
        sim.userInterface().hideSettingsWindow();
    }

    // org.freedesktop.Application's ActivateAction with the parameter's values as given.
    QDBusMessage activateAction(const QString& name, const QVariantList& parameter) {
        return bus.call(SingleInstance::busName, SingleInstance::objectPath,
                        QStringLiteral("org.freedesktop.Application"), QStringLiteral("ActivateAction"),
                        {name, QVariant::fromValue(parameter), QVariant::fromValue(QVariantMap())});
    }

    double minutesAhead(std::optional<Date> date) { return date ? secondsBetween(now(), *date) / 60 : -1; }

    PrivateBus bus;
    SingleInstance running;
    int panelRequests = 0;
};

// Armed by a click in the panel, each action does what the panel's control does, and none needs a click.
TEST_F(ApplicationActionsTest, ArmedEachActionDoesWhatThePanelsControlDoes) {
    arm();
    sim.userInterface().closePopover();
    ASSERT_FALSE(controller->locked());

    act({"toggle"});
    EXPECT_TRUE(controller->hasSession());
    EXPECT_EQ(minutesAhead(controller->deadline()), 90) << "the shift setting's length";
    act({"toggle"});
    EXPECT_FALSE(controller->hasSession());

    act({"activate"});
    EXPECT_TRUE(controller->hasSession());
    Date deadline = *controller->deadline();
    advance(60);
    act({"activate"});
    EXPECT_EQ(controller->deadline(), deadline) << "already on the clock: nothing changes";
    act({"activate", "30"});
    EXPECT_EQ(minutesAhead(controller->deadline()), 30);

    act({"smoko", "5"});
    EXPECT_EQ(minutesAhead(controller->snoozeUntil()), 5);
    EXPECT_EQ(minutesAhead(controller->deadline()), 30) << "a break does not move the end";

    act({"pause"});
    EXPECT_FALSE(controller->hasSession());
    EXPECT_FALSE(controller->snoozeUntil().has_value());
    act({"pause"});
    act({"smoko", "5"});
    EXPECT_FALSE(controller->hasSession()) << "a break without a shift is nothing";
    EXPECT_FALSE(controller->snoozeUntil().has_value());

    EXPECT_FALSE(controller->locked());
    EXPECT_EQ(panelRequests, 0);
    EXPECT_FALSE(sim.userInterface().popoverShown());
}

// The length comes in whatever type the caller's tools make of a number.
TEST_F(ApplicationActionsTest, ALengthIsTakenInAnyWholeNumberForm) {
    arm();
    sim.userInterface().closePopover();
    act({"activate", "'45'"});
    EXPECT_EQ(minutesAhead(controller->deadline()), 45) << "gapplication's string";
    act({"activate", "uint32 1440"});
    EXPECT_EQ(minutesAhead(controller->deadline()), 1440);

    const std::vector<std::pair<QVariant, int>> forms = {
        {QVariant::fromValue(uint(20)), 20},
        {QVariant::fromValue(qlonglong(21)), 21},
        {QVariant::fromValue(qulonglong(22)), 22},
        {QVariant::fromValue(23.0), 23},
        {QVariant::fromValue(short(24)), 24},
        {QVariant::fromValue(uchar(25)), 25},
        {QVariant::fromValue(QStringLiteral("026")), 26},
    };
    for (const auto& [value, minutes] : forms) {
        QDBusMessage reply = activateAction(QStringLiteral("smoko"), {value});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << minutes << ": " << reply.errorMessage().toStdString();
        settled();
        EXPECT_EQ(minutesAhead(controller->snoozeUntil()), minutes);
    }
}

// A request that cannot be right is answered with an error at once, and nothing happens.
TEST_F(ApplicationActionsTest, BadRequestsAreRefusedAndChangeNothing) {
    arm();
    sim.userInterface().closePopover();
    act({"activate", "30"});
    Date deadline = *controller->deadline();

    struct Case {
        QString name;
        QVariantList parameter;
        QString says;
    };
    const std::vector<Case> cases = {
        {"smoko", {}, "needs a length in minutes, a whole number from 1 to 1440"},
        {"smoko", {0}, "takes a length in minutes"},
        {"smoko", {-5}, "takes a length in minutes"},
        {"smoko", {1441}, "takes a length in minutes"},
        {"smoko", {QVariant::fromValue(qulonglong(1) << 63)}, "takes a length in minutes"},
        {"smoko", {15, 15}, "takes one value at most"},
        {"activate", {0}, "takes a length in minutes"},
        {"activate", {2.5}, "takes a length in minutes"},
        {"activate", {QVariant::fromValue(qQNaN())}, "takes a length in minutes"},
        {"activate", {QStringLiteral("12a")}, "takes a length in minutes"},
        {"activate", {QStringLiteral("-3")}, "takes a length in minutes"},
        {"activate", {QStringLiteral(" 3")}, "takes a length in minutes"},
        {"activate", {QString()}, "takes a length in minutes"},
        {"activate", {true}, "takes a length in minutes"},
        {"activate", {QStringList{"3"}}, "takes a length in minutes"},
        {"toggle", {1}, "\"toggle\" takes no value"},
        {"pause", {QStringLiteral("now")}, "\"pause\" takes no value"},
        {"nope", {}, "no action \"nope\". Its actions: toggle, activate, pause, smoko, settings"},
        {"", {}, "no action \"\""},
    };
    for (const Case& c : cases) {
        QDBusMessage reply = activateAction(c.name, c.parameter);
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << c.name.toStdString();
        EXPECT_EQ(reply.errorName(), QDBusError::errorString(QDBusError::InvalidArgs)) << c.name.toStdString();
        EXPECT_TRUE(reply.errorMessage().contains(c.says))
            << c.name.toStdString() << ": " << reply.errorMessage().toStdString();
    }
    // From the command line: the message, and a failing status.
    Run refused = gapplication({"smoko", "0"});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_NE(refused.errors.find("The action \"smoko\" takes a length in minutes, a whole number from 1 to 1440."),
              std::string::npos)
        << refused.errors;

    settled();
    EXPECT_TRUE(controller->hasSession());
    EXPECT_EQ(controller->deadline(), deadline);
    EXPECT_FALSE(controller->snoozeUntil().has_value());
    EXPECT_EQ(panelRequests, 0);
}

// No request from outside is a genuine click: while the session is disarmed every control brings the panel up
// for the user to click in, and starts nothing. The settings window opens as asked.
TEST_F(ApplicationActionsTest, DisarmedEveryControlBringsThePanelUpAndStartsNothing) {
    ASSERT_TRUE(controller->locked());
    const std::vector<QStringList> requests = {
        {"toggle"}, {"activate"}, {"activate", "30"}, {"smoko", "15"}, {"pause"}};
    int requested = 0;
    int holds = sim.powerManagement().createCalls();
    for (const QStringList& words : requests) {
        sim.userInterface().closePopover();
        Run run = gapplication(words);
        EXPECT_EQ(run.exitCode, 0) << words.join(' ').toStdString() << ": " << run.errors;
        ++requested;
        ASSERT_TRUE(waitUntil([&] { return panelRequests == requested; })) << words.join(' ').toStdString();
        EXPECT_TRUE(sim.userInterface().popoverShown()) << words.join(' ').toStdString();
        EXPECT_FALSE(controller->hasSession()) << words.join(' ').toStdString();
        EXPECT_TRUE(controller->locked()) << words.join(' ').toStdString();
    }
    // The settings window, while disarmed too.
    settled();
    EXPECT_EQ(panelRequests, requested);
    EXPECT_TRUE(controller->locked());
    EXPECT_EQ(sim.accessibility().handStartCount(), 0);
    EXPECT_EQ(sim.powerManagement().createCalls(), holds);
}

// In a pointer-moving mode without the permission the main button asks for it instead of starting; so does the
// action.
TEST_F(ApplicationActionsTest, WithoutThePermissionAStartAsksForIt) {
    useMode(Mode::Wiggle);
    sim.accessibility().setTrusted(false);
    arm();
    sim.userInterface().closePopover();
    std::size_t alerts = sim.userInterface().alerts().size();
    act({"toggle"});
    EXPECT_EQ(sim.userInterface().alerts().size(), alerts + 1);
    EXPECT_FALSE(controller->hasSession());
}

// The actions are listed on org.gtk.Actions; without a running Dorvo a request fails and starts nothing (no
// activation file brings one up).
TEST_F(ApplicationActionsTest, TheActionsAreListedAndNeedARunningDorvo) {
    QDBusMessage reply = bus.call(SingleInstance::busName, SingleInstance::objectPath,
                                  QStringLiteral("org.gtk.Actions"), QStringLiteral("List"));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(reply.arguments().value(0).toStringList(),
              (QStringList{"toggle", "activate", "pause", "smoko", "settings", "hot-key"}));

    PrivateBus empty;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), empty.address());
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("gapplication"), {QStringLiteral("action"), SingleInstance::busName, "toggle"});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_NE(process.exitCode(), 0);
    EXPECT_NE(process.readAllStandardError().indexOf("ServiceUnknown"), -1);
}

} // namespace
} // namespace dorvo::testing
