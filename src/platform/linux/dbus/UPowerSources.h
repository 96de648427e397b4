// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/PowerSources.h"

#include <QDBusConnection>
#include <QObject>
#include <array>
#include <cstdint>
#include <filesystem>

class QDBusServiceWatcher;

namespace dorvo {

class DBusPropertyCache;

// Mains, battery and Low Power Mode from UPower and the power-profiles daemon on the system bus. UPower's
// display device (the machine's batteries as one) is reported as one source whose capacities are hundredths of a
// percent of 10000, on battery while UPower says the machine runs on battery; no battery present gives an
// empty list (mains at 100 %). Without UPower, or before it first answered, the kernel's power-supply folder
// under `powerSupplyRoot` is read instead. Low Power Mode is the "power-saver" profile of
// org.freedesktop.UPower.PowerProfiles, else of net.hadess.PowerProfiles; off when neither runs.
//
// Every D-Bus value comes from a cache: the construction asks the services (without waiting; the answers come
// through the event loop), PropertiesChanged keeps it current and a service that (re)starts is read again. Until
// UPower's display device has answered, the kernel's folder answers; until a profiles service has answered, Low
// Power Mode counts as off (the newer profiles service
// answers first: the older one's word counts only once the newer one is known to be absent). Main thread only; nothing
// here waits for a service, and the queries never call one.
class UPowerSources : public QObject, public PowerSources {
    Q_OBJECT
public:
    explicit UPowerSources(QDBusConnection system, std::filesystem::path powerSupplyRoot = "/sys/class/power_supply");
    ~UPowerSources() override;

    std::optional<std::vector<PowerSourceDescription>> powerSources() const override;
    bool lowPowerModeEnabled() const override;

    // Whether every question asked so far has had its outcome (the values, an error, or no answer in time).
    bool answered() const;

private:
    void readUPower();
    void forgetUPower();
    void onOwnerChanged(const QString& service, const QString& oldOwner, const QString& newOwner);

    QDBusConnection bus_;
    std::filesystem::path powerSupplyRoot_;
    DBusPropertyCache* manager_;
    DBusPropertyCache* device_;
    std::array<DBusPropertyCache*, 2> profiles_; // the newer name first
    QDBusServiceWatcher* watcher_;
    std::uint64_t upowerGeneration_ = 0; // drops a display-device answer from before UPower restarted
    bool displayDeviceAsked_ = false;    // GetDisplayDevice has not answered yet
};

} // namespace dorvo
