// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/linux/dbus/DBusNames.h"
#include "platform/linux/wayland/PointerMechanism.h"
#include "platform/linux/wayland/PortalRestoreToken.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>

class QDBusServiceWatcher;
class QTimer;

namespace dorvo {

class PortalRequest;

// The pointer through the desktop portal's remote desktop (org.freedesktop.portal.RemoteDesktop): CreateSession,
// SelectDevices (the pointer), Start, then NotifyPointerMotion for each move. Each step's verdict comes as its
// request's Response. The portal asks the user in a dialog of its own; version 1 at every session (it keeps no
// consent), version 2 and later only until the user's "Allow" is kept (persist_mode 2: the restore token each start
// hands out is kept beside the settings and offered at the next session; a token the portal no longer honours
// brings the dialog back; a refusal, or a session the desktop ends, forgets it). So:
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
    // The remote desktop's first version that keeps an answer (persist_mode, restore_token), and the mode
    // that keeps it until the user withdraws it.
    static constexpr std::uint32_t kKeepsAnswerVersion = 2;
    static constexpr std::uint32_t kPersistUntilRevoked = 2;

    enum class State { Idle, Asking, Running, Declined, Ended, Failed };

    // `tokenFile` keeps the user's answer where the portal allows it (empty: beside the settings).
    explicit PortalRemoteDesktop(QDBusConnection session, std::filesystem::path tokenFile = {});
    ~PortalRemoteDesktop() override;
    PortalRemoteDesktop(const PortalRemoteDesktop&) = delete;
    PortalRemoteDesktop& operator=(const PortalRemoteDesktop&) = delete;

    MechanismStatus status() const override;
    bool moveBy(double dx, double dy) override;
    void setMovesWanted(bool wanted) override;
    bool heldBack() const override;

    State state() const { return state_; }
    // The portal's remote desktop version (0 until offered).
    std::uint32_t version() const { return version_; }
    // Whether the portal keeps the user's answer for the next sessions (version 2 and later); version 1 asks at
    // every session.
    bool keepsAnswer() const { return offered_ && version_ >= kKeepsAnswerVersion; }
    // Whether the portal offers its remote desktop with a pointer (checked at start and when the portal
    // changes hands, without waiting and without starting the portal: false until the answer comes).
    bool offered() const { return offered_; }
    // Forgets a refusal or an ended session and asks the user again now (a session that could not start is
    // tried again). Does nothing while a question is open or a session stands.
    void askAgain() override;
    // Closes the session (or withdraws the question) now.
    void endSession();
    void setLingerSecondsForTesting(double seconds) { lingerSeconds_ = seconds; }

private:
    void checkOffered();
    void readProperties(unsigned check);
    void begin();
    void selectDevices();
    void start();
    void refused(const QString& step, std::uint32_t code, const QString& failure);
    void sessionClosed();
    void setState(State state, QString detail = {});
    void dropRequest();
    void closeSession();
    void forgetAnswer();

    QDBusConnection bus_;
    // Owns the connections of replies and signals, so that none runs after this object is gone.
    std::unique_ptr<QObject> context_;
    std::unique_ptr<QDBusServiceWatcher> watcher_;
    std::unique_ptr<QTimer> lingerTimer_;
    std::unique_ptr<PortalRequest> request_;
    bool offered_ = false;
    // The remote desktop interface's version, once offered; which check of the offer is current.
    std::uint32_t version_ = 0;
    unsigned offerChecks_ = 0;
    QString notOffered_;
    State state_ = State::Idle;
    QString session_;
    QString owner_;
    bool movesWanted_ = false;
    double lingerSeconds_ = kLingerSeconds;
    PortalRestoreToken token_;
};

} // namespace dorvo
