// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/dbus/UPowerSources.h"

#include "platform/linux/dbus/DBusNames.h"
#include "platform/linux/dbus/DBusPropertyCache.h"
#include "platform/linux/dbus/DBusService.h"
#include "platform/linux/dbus/DBusValues.h"
#include "platform/linux/posix/SysfsPowerSupplies.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <algorithm>
#include <cmath>

namespace dorvo {

namespace {

using dbus::upower::kDeviceInterface;
using dbus::upower::kInterface;
using dbus::upower::kPath;
using dbus::upower::kService;

// Answers the power queries from property caches that fill through the event loop, so a query only
// looks at what has arrived. The constructor sets up the caches and the service watcher, then puts
// the first questions; `onOwnerChanged` empties the caches of a service that changed hands and
// asks its new owner. UPower takes two steps: GetDisplayDevice has to name the device before
// `device_` can follow it. `upowerGeneration_` ties each such answer to the UPower instance that
// was asked. While `device_` is not ready, `powerSources` reads the kernel's folder.
struct ProfilesService {
    QString name;
    QString path;
};
// The index pairs each entry with `profiles_[i]`, and the order is the precedence
// `lowPowerModeEnabled` goes by.
const std::array<ProfilesService, 2> kProfiles{{
    {dbus::upower::kProfilesService, dbus::upower::kProfilesPath},
    {dbus::upower::kHadessProfilesService, dbus::upower::kHadessProfilesPath},
}};

// UPower's device kinds and states.
constexpr std::uint32_t kKindBattery = 2;
constexpr std::uint32_t kKindUps = 3;
constexpr std::uint32_t kStateDischarging = 2;
constexpr std::uint32_t kStateEmpty = 3;
constexpr std::uint32_t kStatePendingDischarge = 6;

} // namespace

// The caches are built from `bus_`, as `system` has been moved from; this relies on `bus_` being
// declared before them in the class.
UPowerSources::UPowerSources(QDBusConnection system, std::filesystem::path powerSupplyRoot)
    : bus_(std::move(system)), powerSupplyRoot_(std::move(powerSupplyRoot)),
      manager_(new DBusPropertyCache(bus_, kService, kInterface, this, kUnwaitedAnswerTimeoutMs)),
      device_(new DBusPropertyCache(bus_, kService, kDeviceInterface, this, kUnwaitedAnswerTimeoutMs)),
      watcher_(new QDBusServiceWatcher(this)) {
    watcher_->setConnection(bus_);
    watcher_->setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    watcher_->addWatchedService(kService);
    for (std::size_t i = 0; i < kProfiles.size(); ++i) {
        // For these services the bus name is also the interface name, hence the same argument
        // twice.
        profiles_[i] =
            new DBusPropertyCache(bus_, kProfiles[i].name, kProfiles[i].name, this, kUnwaitedAnswerTimeoutMs);
        watcher_->addWatchedService(kProfiles[i].name);
    }
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, &UPowerSources::onOwnerChanged);

    // Each service is asked now and answers through the event loop (one that is not running is started by the
    // question where the system starts services on demand). A stopped or busy service holds nothing up: the
    // kernel's folder answers meanwhile.
    readUPower();
    for (std::size_t i = 0; i < kProfiles.size(); ++i) {
        profiles_[i]->follow(kProfiles[i].path);
    }
}

UPowerSources::~UPowerSources() = default;

void UPowerSources::readUPower() {
    // Suppose UPower restarts while question 1 is open: forgetting makes the generation 2 and the
    // new read makes it 3, so the answer that captured 1 is dropped.
    const std::uint64_t generation = ++upowerGeneration_;
    // Covers the time before `device_` has a path to follow, when `answered` must still say no.
    displayDeviceAsked_ = true;
    manager_->follow(kPath);
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, "GetDisplayDevice");
    auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(message, kUnwaitedAnswerTimeoutMs), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, call, generation] {
        call->deleteLater();
        QDBusPendingReply<QDBusObjectPath> reply = *call;
        // Leaves before the flag is touched, because the flag now belongs to a newer question or
        // was already reset.
        if (generation != upowerGeneration_) {
            return;
        }
        displayDeviceAsked_ = false;
        if (reply.isError()) {
            return;
        }
        device_->follow(reply.value().path());
    });
}

// The generation moves on here too, so an open answer is dropped even when no new owner appears.
// Nobody waits for that answer any more, hence the flag is reset with it.
void UPowerSources::forgetUPower() {
    ++upowerGeneration_;
    displayDeviceAsked_ = false;
    manager_->clear();
    device_->clear();
}

// A restart can come as one change from owner to owner or as a loss followed by a gain. Clearing
// first and reading only for a non-empty new owner handles both.
void UPowerSources::onOwnerChanged(const QString& service, const QString&, const QString& newOwner) {
    if (service == kService) {
        forgetUPower();
        if (!newOwner.isEmpty()) {
            readUPower();
        }
        return;
    }
    for (std::size_t i = 0; i < kProfiles.size(); ++i) {
        if (service == kProfiles[i].name) {
            profiles_[i]->clear();
            if (!newOwner.isEmpty()) {
                profiles_[i]->follow(kProfiles[i].path);
            }
        }
    }
}

std::optional<std::vector<PowerSourceDescription>> UPowerSources::powerSources() const {
    if (!device_->ready()) {
        return readSysfsPowerSupplies(powerSupplyRoot_);
    }
    const std::optional<std::uint32_t> kind = dbusValue<std::uint32_t>(device_->value("Type"));
    const std::optional<bool> present = dbusValue<bool>(device_->value("IsPresent"));
    // An empty list is an answer in its own right: UPower has spoken, so the kernel's folder is
    // not consulted. A missing Type or IsPresent counts as no battery.
    if (!kind || (*kind != kKindBattery && *kind != kKindUps) || !present || !*present) {
        return std::vector<PowerSourceDescription>{};
    }
    std::optional<bool> onBattery = dbusValue<bool>(manager_->value("OnBattery"));
    // Without the manager's word the device's own state decides: discharging, empty and pending
    // discharge mean battery, while another state or none means mains. `onBattery` holds a value
    // from here on.
    if (!onBattery) {
        const std::optional<std::uint32_t> state = dbusValue<std::uint32_t>(device_->value("State"));
        onBattery = state && (*state == kStateDischarging || *state == kStateEmpty || *state == kStatePendingDischarge);
    }
    PowerSourceDescription source{.currentCapacity = std::nullopt,
                                  .maxCapacity = std::nullopt,
                                  .powerSourceState =
                                      *onBattery ? PowerSourceState::BatteryPower : PowerSourceState::ACPower};
    const std::optional<double> percentage = dbusValue<double>(device_->value("Percentage"));
    // NaN would pass through the clamp and has no meaningful rounding, so such a percentage leaves
    // both capacities unset. Otherwise 57.25 becomes 5725 of 10000, and 130 is first clamped to
    // 100 and becomes 10000.
    if (percentage && std::isfinite(*percentage)) {
        source.currentCapacity = std::llround(std::clamp(*percentage, 0.0, 100.0) * 100);
        source.maxCapacity = 10000;
    }
    return std::vector<PowerSourceDescription>{source};
}

bool UPowerSources::lowPowerModeEnabled() const {
    // The first ready service decides alone, even when its profile is not "power-saver"; the next
    // one is looked at only after this one has answered without becoming ready.
    for (const DBusPropertyCache* profiles : profiles_) {
        if (profiles->ready()) {
            // A missing ActiveProfile is an empty optional, which compares unequal and so reads as
            // off.
            return dbusValue<QString>(profiles->value("ActiveProfile")) == QStringLiteral("power-saver");
        }
        if (!profiles->answered()) {
            // A service that comes first in the order has not said yet whether it is there.
            return false;
        }
    }
    return false;
}

bool UPowerSources::answered() const {
    // Three steps have to be over for UPower: the manager's properties, the question for the
    // device path and the device's properties.
    const bool upower = manager_->answered() && !displayDeviceAsked_ && device_->answered();
    return upower && std::all_of(profiles_.begin(), profiles_.end(),
                                 [](const DBusPropertyCache* profiles) { return profiles->answered(); });
}

} // namespace dorvo
