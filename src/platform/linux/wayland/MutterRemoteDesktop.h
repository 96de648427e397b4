#pragma once

#include "platform/linux/dbus/DBusNames.h"
#include "platform/linux/wayland/PointerMechanism.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <memory>

class QDBusServiceWatcher;
class QTimer;

namespace dorvo {

// The pointer of GNOME (Mutter) through its remote-desktop service on the session bus: CreateSession, Start,
// then NotifyPointerMotionRelative for each move. Mutter asks no question, but GNOME Shell shows its
// screen-sharing indicator while a session runs, so the session runs only while moves come: it starts with a
// move and ends when no move came for twice the last gap between two moves (at least `kMinimumQuietSeconds`,
// at most `kMaximumQuietSeconds`), with `endSession()`, or with this object. A session that Mutter closed is
// started again on the next move.
class MutterRemoteDesktop : public PointerMechanism {
public:
    static constexpr const char* kMechanism = dbus::mutter::kRemoteDesktopService;
    static constexpr double kMinimumQuietSeconds = 15;
    static constexpr double kMaximumQuietSeconds = 7200;

    explicit MutterRemoteDesktop(QDBusConnection bus);
    ~MutterRemoteDesktop() override;
    MutterRemoteDesktop(const MutterRemoteDesktop&) = delete;
    MutterRemoteDesktop& operator=(const MutterRemoteDesktop&) = delete;

    MechanismStatus status() const override;
    bool moveBy(double dx, double dy) override;

    // Whether a remote-desktop session runs now (GNOME Shell shows its sharing indicator meanwhile).
    bool sessionRunning() const { return !session_.isEmpty(); }
    void endSession();
    // How long without a move ends the session now (seconds).
    double quietSeconds() const;
    // Replaces the 15 s lower bound, so that a test need not wait that long.
    void setMinimumQuietSecondsForTesting(double seconds) { minimumQuiet_ = seconds; }

private:
    bool startSession();

    QDBusConnection bus_;
    // Owns the connections of pending replies, so that none runs after this object is gone.
    QObject context_;
    std::unique_ptr<QDBusServiceWatcher> watcher_;
    bool serviceOwned_ = false;
    QString session_;
    QString lastError_;
    // Ends the session after a quiet spell; monotonic seconds of the last move and the gap before it.
    std::unique_ptr<QTimer> quietTimer_;
    double lastMoveAt_ = -1;
    double lastGap_ = -1;
    double minimumQuiet_ = kMinimumQuietSeconds;
};

} // namespace dorvo
