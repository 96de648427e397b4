#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>

namespace dorvo {

// One Dorvo per login session. The first process owns the session-bus name "app.dorvo.Dorvo" and serves
// org.freedesktop.Application at /app/dorvo/Dorvo; a later one finds the name taken, asks the running one to
// Activate (bring its panel up) and should then exit. An instance that is quitting stops answering (its object
// goes when the event loop ends) but keeps the name until the process is gone, after its last save; a launch
// meanwhile waits for the name instead of standing down. Main thread only.
class SingleInstance : public QObject {
    Q_OBJECT
    // moc takes only a literal here: dbus::application::kInterface.
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    // The bus name and object path (the desktop entry's ID and its path form).
    static const QString busName;
    static const QString objectPath;
    // How long a launch waits, at most, for an instance that holds the name without answering to go away.
    static constexpr int kQuitWaitMs = 5000;

    explicit SingleInstance(QObject* parent = nullptr);

    // Claims the name on `bus`. True: this is the one instance, and `onActivate` runs (from the event loop)
    // each time another launch asks for it. When the name's owner does not answer (it is quitting), this waits
    // for it to go, up to `quitWaitMs`, running a local event loop, and claims the name then.
    // False with busMissing() and otherNotAnswering() false: another instance owns the name and was asked to
    // activate (waiting at most 250 ms for its answer); the caller should exit with status 0.
    // False with otherNotAnswering() true: the owner neither answered nor went away within the wait.
    // False with busMissing() true: there is no session bus, so nothing can be checked; the caller may run.
    bool claim(QDBusConnection bus, std::function<void()> onActivate, int quitWaitMs = kQuitWaitMs);

    // Runs `handler` with the name of each action another launch asks for (org.freedesktop.Application's
    // ActivateAction, as `gapplication action app.dorvo.Dorvo NAME` sends it); where it returns false the panel
    // comes up as for a plain launch.
    void onAction(std::function<bool(const QString&)> handler) { onAction_ = std::move(handler); }

    // Whether the last claim failed because the bus was missing rather than because another instance runs.
    bool busMissing() const { return busMissing_; }
    // Whether the last claim failed because the name's owner neither answered nor released it.
    bool otherNotAnswering() const { return otherNotAnswering_; }

public slots:
    // org.freedesktop.Application.
    Q_SCRIPTABLE void Activate(const QVariantMap& platformData);
    Q_SCRIPTABLE void Open(const QStringList& uris, const QVariantMap& platformData);
    Q_SCRIPTABLE void ActivateAction(const QString& name, const QVariantList& parameter,
                                     const QVariantMap& platformData);

private:
    // Registers the name (without queueing); true when it is ours now.
    bool registerName(QDBusConnection& bus);
    // Asks the owner of the name to activate; true when it answered.
    static bool activateOwner(QDBusConnection& bus);

    std::function<void()> onActivate_;
    std::function<bool(const QString&)> onAction_;
    bool busMissing_ = false;
    bool otherNotAnswering_ = false;
};

} // namespace dorvo
