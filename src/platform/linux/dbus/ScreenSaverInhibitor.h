// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class QObject;

namespace dorvo {

// A hold on the screen saver's inhibitor (org.freedesktop.ScreenSaver on the session bus): the display neither
// blanks nor locks for idleness. Destroying it uninhibits; screen savers drop the holds of a client whose bus
// connection goes away. Main thread only.
class ScreenSaverInhibitor {
public:
    using Done = std::function<void(std::unique_ptr<ScreenSaverInhibitor>)>;

    // Asks for a hold for `application` with `reason`, without waiting: `done` gets it from the main loop, or null
    // when the screen saver refuses or does not answer within kDBusTimeoutMs; a cookie it sends later is given
    // back as soon as it arrives. Nothing is followed once `context` is gone. False, and `done` is never called,
    // when no screen saver is running (it is not asked).
    static bool take(const QDBusConnection& session, const QString& application, const QString& reason,
                     QObject* context, Done done);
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
