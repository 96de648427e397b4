#pragma once

#include "platform/linux/wayland/PointerMover.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <memory>

class QDBusServiceWatcher;

namespace dorvo {

// The pointer of GNOME (Mutter) through its remote-desktop service on the session bus: CreateSession, Start,
// then NotifyPointerMotionRelative for each move. Mutter asks no question, but GNOME Shell shows its
// screen-sharing indicator while a session runs, so the session starts with the first move and ends with
// `endSession()` or this object. A session that Mutter closed is started again on the next move.
class MutterRemoteDesktop : public PointerMover {
public:
    static constexpr const char* kMechanism = "org.gnome.Mutter.RemoteDesktop";

    explicit MutterRemoteDesktop(QDBusConnection bus);
    ~MutterRemoteDesktop() override;
    MutterRemoteDesktop(const MutterRemoteDesktop&) = delete;
    MutterRemoteDesktop& operator=(const MutterRemoteDesktop&) = delete;

    MechanismStatus status() const override;
    bool moveBy(double dx, double dy) override;

    // Whether a remote-desktop session runs now (GNOME Shell shows its sharing indicator meanwhile).
    bool sessionRunning() const { return !session_.isEmpty(); }
    void endSession();

private:
    bool startSession();

    QDBusConnection bus_;
    // Owns the connections of pending replies, so that none runs after this object is gone.
    QObject context_;
    std::unique_ptr<QDBusServiceWatcher> watcher_;
    bool serviceOwned_ = false;
    QString session_;
    QString lastError_;
};

} // namespace dorvo
