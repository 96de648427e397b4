// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/linux/dbus/DBusNames.h"
#include "platform/linux/wayland/PointerMechanism.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

class QDBusServiceWatcher;
class QTimer;

namespace dorvo {

// The pointer of GNOME (Mutter) through its remote-desktop service on the session bus: CreateSession, Start,
// then NotifyPointerMotionRelative for each move. Mutter asks no question, but GNOME Shell shows its
// screen-sharing indicator while a session runs, so the session runs only while moves come: it starts with a
// move and ends when no move came for twice the last gap between two moves (at least `kMinimumQuietSeconds`,
// at most `kMaximumQuietSeconds`), with `endSession()`, or with this object.
//
// Nothing waits for Mutter: a session is started with calls whose answers come back through the event loop. The
// moves that come while it starts are sent, in order, once it runs. A start that fails, or gets no answer within
// `kStartDeadlineSeconds`, is reported and tried again after a pause that doubles with each failure (from
// `kFirstRetrySeconds` to `kLongestRetrySeconds`); `checkAgain()` and `askAgain()` try at once. A session
// that was made by a failed start, or whose answer came too late, is stopped.
//
// A session GNOME closes (its Closed signal) is one of two things. While the screen locks (GNOME's screen
// saver reports itself active, or turns so within a few seconds), the lock closed it: the next move, once the shift
// resumes, starts a new one. Otherwise the user pressed Stop on the sharing indicator: that is the user's "no", and no
// new session is opened until the user starts a shift by hand (`askAgain()`) or chooses Check again (`checkAgain()`);
// meanwhile the mechanism counts as held back and its status says why. Main thread only.
class MutterRemoteDesktop : public PointerMechanism {
public:
    static constexpr const char* kMechanism = dbus::mutter::kRemoteDesktopService;
    static constexpr double kMinimumQuietSeconds = 15;
    static constexpr double kMaximumQuietSeconds = 7200;
    static constexpr double kStartDeadlineSeconds = 5;
    static constexpr double kFirstRetrySeconds = 2;
    static constexpr double kLongestRetrySeconds = 60;

    explicit MutterRemoteDesktop(QDBusConnection bus);
    ~MutterRemoteDesktop() override;
    MutterRemoteDesktop(const MutterRemoteDesktop&) = delete;
    MutterRemoteDesktop& operator=(const MutterRemoteDesktop&) = delete;

    MechanismStatus status() const override;
    // Sends the move now when a session runs; otherwise starts one (when none is starting) and sends the move
    // once it runs. False when the service is not there, a start failed and its pause is not over, or the
    // user stopped the sharing.
    bool moveBy(double dx, double dy) override;
    void setMovesWanted(bool wanted) override;
    bool heldBack() const override { return stoppedByUser_; }
    bool heldBackUntilChecked() const override { return stoppedByUser_; }
    void askAgain() override { retryNow(); }
    void checkAgain() override { retryNow(); }
    bool settling() const override { return !pendingMoves_.empty(); }

    // Whether a remote-desktop session runs now (GNOME Shell shows its sharing indicator meanwhile).
    bool sessionRunning() const { return !session_.isEmpty(); }
    // Whether a session is being started now.
    bool starting() const { return attempt_ != 0; }
    // Whether the user stopped the sharing on GNOME's indicator (and has not asked for it since).
    bool stoppedByUser() const { return stoppedByUser_; }
    void endSession();
    // How long without a move ends the session now (seconds).
    double quietSeconds() const;
    // Replaces the 15 s lower bound, so that a test need not wait that long.
    void setMinimumQuietSecondsForTesting(double seconds) { minimumQuiet_ = seconds; }
    // Replaces the start's deadline and the first pause after a failure.
    void setStartTimingForTesting(double deadlineSeconds, double firstRetrySeconds) {
        deadline_ = deadlineSeconds;
        firstRetry_ = firstRetrySeconds;
    }
    // The pause before the next try after the failures so far (seconds).
    double retrySeconds() const;

    // Called with the session's Closed signal (QtDBus delivers signals to slots only).
    void sessionClosed(const QString& path);
    void screenSaverActiveChanged(bool active);

private:
    void startSession();
    void created(unsigned attempt, const QString& path);
    void started(unsigned attempt, const QString& path);
    // `unanswered`: no answer came in time (else GNOME refused, saying `why`).
    void failed(unsigned attempt, const QString& why, bool unanswered = false);
    void stopSession(const QString& path);
    void discardSession(const QString& path);
    void watchClosed(const QString& path, bool watch);
    void decideWhyClosed();
    void sendMove(double dx, double dy);
    void retryNow();
    void changedSoon();

    QDBusConnection bus_;
    // Owns the connections of pending replies and signals, so that none runs after this object is gone.
    std::unique_ptr<QObject> context_;
    std::unique_ptr<QDBusServiceWatcher> watcher_;
    bool serviceOwned_ = false;
    QString session_;
    // The start under way (0: none), numbered so that the answers of an abandoned start are told apart.
    unsigned attempt_ = 0;
    unsigned attempts_ = 0;
    QString starting_;
    std::vector<std::pair<double, double>> pendingMoves_;
    // Why the last start failed (empty: it did not), how many failed in a row, and the pause after them.
    QString lastError_;
    bool lastUnanswered_ = false;
    int failures_ = 0;
    std::unique_ptr<QTimer> deadlineTimer_;
    std::unique_ptr<QTimer> retryTimer_;
    bool movesWanted_ = false;
    bool stoppedByUser_ = false;
    // GNOME's screen saver, as its signals told: whether it is active, and when it last turned so.
    bool screenLocked_ = false;
    double lockedAt_ = -1;
    // Monotonic seconds when GNOME last closed the running session.
    double closedAt_ = -1;
    bool closedUnexplained_ = false;
    // Ends the session after a quiet spell; monotonic seconds of the last move and the gap before it.
    std::unique_ptr<QTimer> quietTimer_;
    double lastMoveAt_ = -1;
    double lastGap_ = -1;
    double minimumQuiet_ = kMinimumQuietSeconds;
    double deadline_ = kStartDeadlineSeconds;
    double firstRetry_ = kFirstRetrySeconds;
};

} // namespace dorvo
