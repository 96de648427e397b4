// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QString>
#include <cstdint>
#include <memory>

class QObject;

namespace dorvo {

// A hold on the screen saver's inhibitor (org.freedesktop.ScreenSaver on the session bus): the display neither
// blanks nor locks for idleness. Destroying it uninhibits; screen savers drop the holds of a client whose bus
// connection goes away. Main thread only.
class ScreenSaverInhibitor {
public:
    // Asks for a hold for `application` with `reason`, waiting at most kDBusTimeoutMs. Absent when no screen
    // saver is running, it refuses or does not answer in time; a cookie it sends later is given back as soon as
    // it arrives (followed from `context`).
    static std::unique_ptr<ScreenSaverInhibitor> take(const QDBusConnection& session, const QString& application,
                                                      const QString& reason, QObject* context);
    ~ScreenSaverInhibitor();
    ScreenSaverInhibitor(const ScreenSaverInhibitor&) = delete;
    ScreenSaverInhibitor& operator=(const ScreenSaverInhibitor&) = delete;

    std::uint32_t cookie() const { return cookie_; }
    // The unique bus name of the screen saver that issued the cookie; the hold ends when it leaves the bus.
    const QString& owner() const { return owner_; }

private:
    ScreenSaverInhibitor(QDBusConnection session, QString owner, std::uint32_t cookie);

    QDBusConnection session_;
    QString owner_;
    std::uint32_t cookie_;
};

} // namespace dorvo
