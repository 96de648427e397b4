// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/linux/dbus/DBusNames.h"
#include "platform/linux/wayland/PointerMechanism.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QDBusServiceWatcher;
class QTimer;

namespace dorvo {

class PortalRequest;

// The pointer through the desktop portal's remote desktop (org.freedesktop.portal.RemoteDesktop): CreateSession,
// SelectDevices (the pointer), Start, then NotifyPointerMotion for each move. Each step's verdict comes as its
// request's Response. The portal asks the user in a dialog of its own at every session (it keeps no consent), so:
// - a session starts when moves are first wanted (a shift that moves the pointer begins) or at the first move,
//   and never blocks: the dialog may stay open for as long as the user likes;
// - while the dialog is open, and after the user declined (or the desktop ended or could not start the session),
//   no move is sent and the status says why; nothing asks again on its own: only `askAgain()` (the user starts
//   a shift by hand) or a new run of the program does, so a refusal is never met with another dialog;
// - a granted session is kept while moves are wanted and `kLingerSeconds` beyond, so a break in the moves asks
//   nothing again; then, and at destruction, it is closed. A session the desktop closes is noticed.
// Main thread only.
class PortalRemoteDesktop : public PointerMechanism {
public:
    static constexpr const char* kMechanism = dbus::portal::kRemoteDesktopInterface;
    static constexpr std::uint32_t kPointerDevice = 2;
    static constexpr double kLingerSeconds = 900;

    enum class State { Idle, Asking, Running, Declined, Ended, Failed };

    explicit PortalRemoteDesktop(QDBusConnection session);
    ~PortalRemoteDesktop() override;
    PortalRemoteDesktop(const PortalRemoteDesktop&) = delete;
    PortalRemoteDesktop& operator=(const PortalRemoteDesktop&) = delete;

    MechanismStatus status() const override;
    bool moveBy(double dx, double dy) override;
    void setMovesWanted(bool wanted) override;
    bool heldBack() const override;

    State state() const { return state_; }
    // Whether the portal offers its remote desktop with a pointer (checked at start and when the portal
    // changes hands).
    bool offered() const { return offered_; }
    // Forgets a refusal or an ended session and asks the user again now (a session that could not start is
    // tried again). Does nothing while a question is open or a session stands.
    void askAgain() override;
    // Closes the session (or withdraws the question) now.
    void endSession();
    void setLingerSecondsForTesting(double seconds) { lingerSeconds_ = seconds; }

private:
    void checkOffered();
    void begin();
    void selectDevices();
    void start();
    void refused(const QString& step, std::uint32_t code, const QString& failure);
    void sessionClosed();
    void setState(State state, QString detail = {});
    void dropRequest();
    void closeSession();

    QDBusConnection bus_;
    // Owns the connections of replies and signals, so that none runs after this object is gone.
    std::unique_ptr<QObject> context_;
    std::unique_ptr<QDBusServiceWatcher> watcher_;
    std::unique_ptr<QTimer> lingerTimer_;
    std::unique_ptr<PortalRequest> request_;
    bool offered_ = false;
    QString notOffered_;
    State state_ = State::Idle;
    QString session_;
    QString owner_;
    bool movesWanted_ = false;
    double lingerSeconds_ = kLingerSeconds;
};

} // namespace dorvo
