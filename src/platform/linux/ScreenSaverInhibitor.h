#pragma once

#include <QDBusConnection>
#include <QString>
#include <cstdint>
#include <memory>

namespace dorvo {

// A hold on the screen saver's inhibitor (org.freedesktop.ScreenSaver on the session bus): the display neither
// blanks nor locks for idleness. Destroying it uninhibits; screen savers drop the holds of a client whose bus
// connection goes away. Main thread only.
class ScreenSaverInhibitor {
public:
    // Asks for a hold for `application` with `reason`, waiting at most kDBusTimeoutMs. Absent when no screen
    // saver is running or it refuses.
    static std::unique_ptr<ScreenSaverInhibitor> take(const QDBusConnection& session, const QString& application,
                                                      const QString& reason);
    ~ScreenSaverInhibitor();
    ScreenSaverInhibitor(const ScreenSaverInhibitor&) = delete;
    ScreenSaverInhibitor& operator=(const ScreenSaverInhibitor&) = delete;

    std::uint32_t cookie() const { return cookie_; }

private:
    ScreenSaverInhibitor(QDBusConnection session, std::uint32_t cookie);

    QDBusConnection session_;
    std::uint32_t cookie_;
};

} // namespace dorvo
