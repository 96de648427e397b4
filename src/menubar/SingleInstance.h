#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>

namespace dorvo {

// One Dorvo per login session. The first process owns the session-bus name "app.dorvo.Dorvo" and serves
// org.freedesktop.Application at /app/dorvo/Dorvo; a later one finds the name taken, asks the running one to
// Activate (bring its panel up) and should then exit. Main thread only.
class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    // The bus name and object path (the desktop entry's ID and its path form).
    static const QString busName;
    static const QString objectPath;

    explicit SingleInstance(QObject* parent = nullptr);

    // Claims the name on `bus`. True: this is the one instance, and `onActivate` runs (from the event loop)
    // each time another launch asks for it. False with busMissing() false: another instance owns the name and
    // was asked to activate (waiting at most 250 ms for its answer); the caller should exit with status 0.
    // False with busMissing() true: there is no session bus, so nothing can be checked; the caller may run.
    bool claim(QDBusConnection bus, std::function<void()> onActivate);

    // Whether the last claim failed because the bus was missing rather than because another instance runs.
    bool busMissing() const { return busMissing_; }

public slots:
    // org.freedesktop.Application.
    Q_SCRIPTABLE void Activate(const QVariantMap& platformData);
    Q_SCRIPTABLE void Open(const QStringList& uris, const QVariantMap& platformData);
    Q_SCRIPTABLE void ActivateAction(const QString& name, const QVariantList& parameter,
                                     const QVariantMap& platformData);

private:
    std::function<void()> onActivate_;
    bool busMissing_ = false;
};

} // namespace dorvo
