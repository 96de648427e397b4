// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/dbus/UPowerSources.h"

#include "engine/PowerSnapshot.h"
#include "support/TempHome.h"
#include "support/qt/PrivateBus.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>

namespace dorvo {
namespace {

namespace fs = std::filesystem;
using testing::PrivateBus;
using testing::waitUntil;

const QString kUPower = "org.freedesktop.UPower";
const QString kUPowerPath = "/org/freedesktop/UPower";
const QString kDisplayDevice = "/org/freedesktop/UPower/devices/DisplayDevice";
const QString kMock = "org.freedesktop.DBus.Mock";
const QString kProperties = "org.freedesktop.DBus.Properties";

// How often the bus's peers were asked for a property set (dbusmock logs each GetAll).
int getAllCount(const PrivateBus& bus) {
    int count = 0;
    for (const QString& name : QDir(bus.folder()).entryList({"peer-*.log"})) {
        QFile log(bus.folder() + "/" + name);
        if (log.open(QIODevice::ReadOnly)) {
            count += static_cast<int>(log.readAll().count("GetAll "));
        }
    }
    return count;
}

// The kernel's power-supply folder with one battery at 77 %, discharging.
void writeDischargingBattery(const fs::path& supplies) {
    fs::create_directories(supplies / "BAT0");
    std::ofstream(supplies / "BAT0" / "type") << "Battery\n";
    std::ofstream(supplies / "BAT0" / "capacity") << "77\n";
    std::ofstream(supplies / "BAT0" / "status") << "Discharging\n";
}

class UPowerSourcesTest : public ::testing::Test {
protected:
    // The display device of a machine with one battery at `percentage`, in UPower's `state`, and the manager's
    // OnBattery.
    void setBattery(double percentage, std::uint32_t state, bool onBattery, bool present = true) {
        QDBusMessage reply = bus.call(
            kUPower, kUPowerPath, kMock, "SetupDisplayDevice",
            {2u, state, percentage, percentage, 100.0, 1.0, qint64(3600), qint64(0), present, QString("battery"), 1u});
        ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
        setOnBattery(onBattery);
    }
    void setOnBattery(bool onBattery) {
        QDBusMessage reply = bus.call(kUPower, kUPowerPath, kProperties, "Set",
                                      {kUPower, "OnBattery", QVariant::fromValue(QDBusVariant(onBattery))});
        ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
    }

    PrivateBus bus{PrivateBus::Type::System};
    testing::TempDir noSupplies; // an empty power-supply folder: only UPower can report a battery
};

TEST_F(UPowerSourcesTest, BatteryOnTheDisplayDeviceGivesTheSnapshot) {
    ASSERT_TRUE(bus.startTemplate("upower", kUPower));
    setBattery(40.0, 2, true);
    UPowerSources sources(bus.connection(), noSupplies.path());
    ASSERT_TRUE(waitUntil([&] { return sources.answered(); }));
    EXPECT_EQ(PowerSnapshot::current(sources), (PowerSnapshot{.onAC = false, .percent = 40}));
    EXPECT_FALSE(sources.lowPowerModeEnabled());

    // A fraction is truncated as the engine truncates capacities.
    setBattery(39.99, 2, true);
    EXPECT_TRUE(waitUntil([&] { return PowerSnapshot::current(sources).percent == 39; }));
    // Charging on mains.
    setBattery(87.0, 1, false);
    EXPECT_TRUE(waitUntil([&] { return PowerSnapshot::current(sources) == PowerSnapshot{true, 87}; }));
}

TEST_F(UPowerSourcesTest, NoBatteryPresentIsMainsAtFull) {
    ASSERT_TRUE(bus.startTemplate("upower", kUPower));
    // The template's display device at first: kind unknown, nothing present (a desktop).
    UPowerSources desktop(bus.connection(), noSupplies.path());
    ASSERT_TRUE(waitUntil([&] { return desktop.answered(); }));
    EXPECT_EQ(desktop.powerSources(), std::vector<PowerSourceDescription>{});
    EXPECT_EQ(PowerSnapshot::current(desktop), (PowerSnapshot{.onAC = true, .percent = 100}));

    // A battery that goes away (removed), even with UPower still saying "on battery".
    setBattery(5.0, 2, true);
    ASSERT_TRUE(waitUntil([&] { return PowerSnapshot::current(desktop) == PowerSnapshot{false, 5}; }));
    setBattery(5.0, 2, true, false);
    EXPECT_TRUE(waitUntil([&] { return PowerSnapshot::current(desktop) == PowerSnapshot{true, 100}; }));
}

TEST_F(UPowerSourcesTest, ChangesArriveBySignalWithoutAskingAgain) {
    ASSERT_TRUE(bus.startTemplate("upower", kUPower));
    setBattery(40.0, 2, true);
    UPowerSources sources(bus.connection(), noSupplies.path());
    ASSERT_TRUE(waitUntil([&] { return sources.answered(); }));
    ASSERT_EQ(PowerSnapshot::current(sources), (PowerSnapshot{false, 40}));
    const int reads = getAllCount(bus);

    QDBusMessage reply =
        bus.call(kUPower, kUPowerPath, kMock, "SetDeviceProperties",
                 {QVariant::fromValue(QDBusObjectPath(kDisplayDevice)), QVariantMap{{"Percentage", 25.0}}});
    ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
    EXPECT_TRUE(waitUntil([&] { return PowerSnapshot::current(sources) == PowerSnapshot{false, 25}; }));
    setOnBattery(false);
    EXPECT_TRUE(waitUntil([&] { return PowerSnapshot::current(sources) == PowerSnapshot{true, 25}; }));
    EXPECT_EQ(getAllCount(bus), reads) << "a change must come from PropertiesChanged, not a new read";
}

TEST_F(UPowerSourcesTest, RestartedUPowerIsReadAgainAndAMissingOneFallsBackToTheKernel) {
    testing::TempDir supplies;
    writeDischargingBattery(supplies.path());

    ASSERT_TRUE(bus.startTemplate("upower", kUPower));
    setBattery(40.0, 2, true);
    UPowerSources sources(bus.connection(), supplies.path());
    ASSERT_TRUE(waitUntil([&] { return sources.answered(); }));
    ASSERT_EQ(PowerSnapshot::current(sources), (PowerSnapshot{false, 40}));

    // UPower goes away: the kernel's folder answers.
    bus.killPeers();
    EXPECT_TRUE(waitUntil([&] { return PowerSnapshot::current(sources) == PowerSnapshot{false, 77}; }));

    // It comes back with other values: they are read without anyone asking.
    ASSERT_TRUE(bus.startTemplate("upower", kUPower));
    setBattery(63.0, 1, false);
    EXPECT_TRUE(waitUntil([&] { return PowerSnapshot::current(sources) == PowerSnapshot{true, 63}; }));
}

// Starts a power-profiles daemon on `bus` under `name` in `profile`: dbusmock's template for the older name,
// the same template moved to the newer name (tests/peers) for the other.
bool startProfiles(PrivateBus& bus, const QString& name, const QString& profile) {
    const QString templateName = name == "net.hadess.PowerProfiles" ? QString("power_profiles_daemon")
                                                                    : qEnvironmentVariable("DORVO_SOURCE_DIR") +
                                                                          "/tests/peers/upower_power_profiles.py";
    return bus.startTemplate(templateName, name, QString(R"({"ActiveProfile": "%1"})").arg(profile));
}

TEST_F(UPowerSourcesTest, PowerSaverProfileOnEitherBusName) {
    struct Case {
        QString name;
        QString path;
    };
    for (const Case& service : {Case{"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles"},
                                Case{"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles"}}) {
        SCOPED_TRACE(service.name.toStdString());
        PrivateBus system(PrivateBus::Type::System);
        ASSERT_TRUE(startProfiles(system, service.name, "balanced"));
        UPowerSources sources(system.connection(), noSupplies.path());
        ASSERT_TRUE(waitUntil([&] { return sources.answered(); }));
        EXPECT_FALSE(sources.lowPowerModeEnabled());

        auto setProfile = [&](const QString& profile) {
            QDBusMessage reply =
                system.call(service.name, service.path, kProperties, "Set",
                            {service.name, "ActiveProfile", QVariant::fromValue(QDBusVariant(profile))});
            ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
        };
        setProfile("power-saver");
        EXPECT_TRUE(waitUntil([&] { return sources.lowPowerModeEnabled(); }));
        setProfile("performance");
        EXPECT_TRUE(waitUntil([&] { return !sources.lowPowerModeEnabled(); }));

        // In power-saver before we look, then the daemon stops: no Low Power Mode.
        setProfile("power-saver");
        UPowerSources later(system.connection(), noSupplies.path());
        ASSERT_TRUE(waitUntil([&] { return later.answered(); }));
        EXPECT_TRUE(later.lowPowerModeEnabled());
        system.killPeers();
        EXPECT_TRUE(waitUntil([&] { return !later.lowPowerModeEnabled(); }));
        // A daemon that starts later is read when it appears.
        ASSERT_TRUE(startProfiles(system, service.name, "power-saver"));
        EXPECT_TRUE(waitUntil([&] { return later.lowPowerModeEnabled(); }));
    }
}

TEST_F(UPowerSourcesTest, TheNewerProfilesNameWins) {
    ASSERT_TRUE(startProfiles(bus, "net.hadess.PowerProfiles", "power-saver"));
    ASSERT_TRUE(startProfiles(bus, "org.freedesktop.UPower.PowerProfiles", "balanced"));
    UPowerSources sources(bus.connection(), noSupplies.path());
    // Never the older name's answer while the newer one has not given its own.
    bool everOn = false;
    ASSERT_TRUE(waitUntil([&] {
        everOn = everOn || sources.lowPowerModeEnabled();
        return sources.answered();
    }));
    EXPECT_FALSE(sources.lowPowerModeEnabled());
    EXPECT_FALSE(everOn);
}

// UPower and the power-profiles daemon stopped (SIGSTOP) as Dorvo starts: nothing waits for them. The construction
// returns at once, the event loop keeps turning (a timer of the test's own fires while they are still stopped), the
// kernel's folder answers meanwhile and Low Power Mode counts as off; once they go on, their answers are the values.
TEST_F(UPowerSourcesTest, StoppedServicesAtStartHoldNothingUp) {
    testing::TempDir supplies;
    writeDischargingBattery(supplies.path());
    ASSERT_TRUE(bus.startTemplate("upower", kUPower));
    setBattery(40.0, 1, false);
    ASSERT_TRUE(startProfiles(bus, "org.freedesktop.UPower.PowerProfiles", "power-saver"));
    bus.signalPeers(SIGSTOP);
    struct Continue {
        PrivateBus& bus;
        ~Continue() { bus.signalPeers(SIGCONT); }
    } resume{bus};

    UPowerSources sources(bus.connection(), supplies.path());
    bool fired = false;
    std::optional<PowerSnapshot> whenFired;
    bool lowPowerWhenFired = true;
    QTimer::singleShot(50, [&] {
        fired = true;
        whenFired = PowerSnapshot::current(sources);
        lowPowerWhenFired = sources.lowPowerModeEnabled();
    });
    ASSERT_TRUE(waitUntil([&] { return fired; }));
    EXPECT_FALSE(sources.answered());
    EXPECT_EQ(whenFired, (PowerSnapshot{false, 77}));
    EXPECT_FALSE(lowPowerWhenFired);

    bus.signalPeers(SIGCONT);
    EXPECT_TRUE(waitUntil([&] { return sources.answered(); }));
    EXPECT_EQ(PowerSnapshot::current(sources), (PowerSnapshot{true, 40}));
    EXPECT_TRUE(sources.lowPowerModeEnabled());
}

} // namespace
} // namespace dorvo
