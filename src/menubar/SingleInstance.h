// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "menubar/ApplicationActions.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

class QThread;

namespace dorvo {

// org.freedesktop.Application as the running instance serves it, with the list of its actions. It lives on a thread of
// its own that does nothing else, so it answers at once however long the main thread is busy (a synchronous D-Bus call,
// a gsettings run); each request goes on to the main thread as a signal, run from its event loop when it is free. An
// action that does not exist or a bad parameter is answered with an error there and then, and goes no further.
class ApplicationListener : public QObject, protected QDBusContext {
    Q_OBJECT
    // moc takes only a literal here: dbus::application::kInterface.
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    explicit ApplicationListener(QObject* parent = nullptr);

public slots:
    Q_SCRIPTABLE void Activate(const QVariantMap& platformData);
    Q_SCRIPTABLE void Open(const QStringList& uris, const QVariantMap& platformData);
    Q_SCRIPTABLE void ActivateAction(const QString& name, const QVariantList& parameter,
                                     const QVariantMap& platformData);

signals:
    void activateRequested();
    void actionRequested(const dorvo::ApplicationAction& action);
};

// org.gtk.Actions on the same object, as far as `gapplication list-actions` needs it: the actions' names.
// (Describing them is left out: Qt cannot send the empty signature of an action without a parameter.)
class ApplicationActionsAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gtk.Actions")
public:
    explicit ApplicationActionsAdaptor(QObject* listener) : QDBusAbstractAdaptor(listener) {}

public slots:
    QStringList List();
};

// One Dorvo per login session. The first process owns the session-bus name "app.dorvo.Dorvo" and serves
// org.freedesktop.Application at /app/dorvo/Dorvo (from its own thread: a busy instance still answers at once);
// a later one finds the name taken, asks the running one to Activate (bring its panel up) and should then exit.
// An instance that is quitting stops serving the object when its event loop ends, so it answers with an error,
// but keeps the name until the process is gone, after its last save; a launch meanwhile waits for the name
// instead of standing down. Main thread only.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // The bus name and object path (the desktop entry's ID and its path form).
    static const QString busName;
    static const QString objectPath;
    // How long a launch waits, at most, for an instance that holds the name without answering to go away.
    static constexpr int kQuitWaitMs = 5000;

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // Claims the name on `bus`. True: this is the one instance, and `onActivate` runs (from the event loop)
    // each time another launch asks for it. When the name's owner does not answer (it is quitting), this waits
    // for it to go, up to `quitWaitMs`, running a local event loop, and claims the name then.
    // False with busMissing() and otherNotAnswering() false: another instance owns the name and was asked to
    // activate; the caller should exit with status 0.
    // False with otherNotAnswering() true: the owner neither answered nor went away within the wait.
    // False with busMissing() true: there is no session bus, so nothing can be checked; the caller may run.
    bool claim(QDBusConnection bus, std::function<void()> onActivate, int quitWaitMs = kQuitWaitMs);

    // Runs `handler` with each action another program asks for (org.freedesktop.Application's ActivateAction, as
    // `gapplication action app.dorvo.Dorvo NAME [MINUTES]` sends it, or org.gtk.Actions' Activate), once its
    // parameter has been accepted; where it returns false the panel comes up as for a plain launch.
    void onAction(std::function<bool(const ApplicationAction&)> handler) { onAction_ = std::move(handler); }

    // Whether the last claim failed because the bus was missing rather than because another instance runs.
    bool busMissing() const { return busMissing_; }
    // Whether the last claim failed because the name's owner neither answered nor released it.
    bool otherNotAnswering() const { return otherNotAnswering_; }

private:
    // Registers the name (without queueing); true when it is ours now.
    bool registerName(QDBusConnection& bus);
    // Asks the owner of the name to activate; true when it answered.
    static bool activateOwner(QDBusConnection& bus);
    // Puts the listener on `bus` on a thread of its own; stopListener takes it off and ends the thread.
    void startListener(QDBusConnection& bus);
    void stopListener();
    void activated();
    void actionRequested(const ApplicationAction& action);

    std::function<void()> onActivate_;
    std::function<bool(const ApplicationAction&)> onAction_;
    std::optional<QDBusConnection> bus_;
    QThread* thread_ = nullptr;
    bool busMissing_ = false;
    bool otherNotAnswering_ = false;
};

} // namespace dorvo
