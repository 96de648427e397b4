// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <memory>

namespace dorvo {

// The pieces every request to the desktop portal (org.freedesktop.portal.Desktop) shares. The portal answers a
// method that asks something with the handle of a request object at once, and gives its verdict later as that
// object's Response signal (0: granted, 1: cancelled by the user, 2: refused or failed). The handle is fixed by
// our unique bus name and the handle_token we pass, so Response can be subscribed before asking.
namespace portalrequest {

// A handle_token not used before by this process.
QString newToken();
// The object path the portal makes for a request or session with `token` from this connection.
QString requestPath(const QDBusConnection& session, const QString& token);
QString sessionPath(const QDBusConnection& session, const QString& token);
// Closes the request `handle` at the portal that made it (its unique name `owner`), never at a successor under
// the well-known name.
void closeRequest(const QDBusConnection& session, const QString& owner, const QString& handle);
// Whether `reply` is the portal's answer carrying a request handle.
bool isHandle(const QDBusMessage& reply);

} // namespace portalrequest

// One portal request followed without blocking: Response is subscribed on the predicted path before the call
// goes out, and the verdict comes to `done` once, from the main loop. A call the portal answers with an error
// counts as a failure with its words; destroying the request before its verdict closes it, so a dialog it
// opened goes away and nothing it would have granted stays behind. Main thread only.
class PortalRequest : public QObject {
    Q_OBJECT
public:
    struct Verdict {
        // The Response code; kCallFailed when the call itself failed (`failure` says how).
        std::uint32_t code = kCallFailed;
        QVariantMap results;
        QString failure;
        bool granted() const { return code == 0; }
    };
    static constexpr std::uint32_t kCallFailed = 0xffffffff;
    // How long the portal may take to answer the call itself (the verdict may take as long as the user needs).
    static constexpr int kCallTimeoutMs = 25000;

    // Calls `method` of `interface` on the portal with `arguments` followed by `options` (plus a fresh
    // handle_token).
    PortalRequest(QDBusConnection session, const QString& interface, const QString& method, QVariantList arguments,
                  QVariantMap options, std::function<void(const Verdict&)> done);
    ~PortalRequest() override;
    PortalRequest(const PortalRequest&) = delete;
    PortalRequest& operator=(const PortalRequest&) = delete;

    const QString& handle() const { return handle_; }

private slots:
    void response(const QDBusMessage& message);

private:
    void answered(const QDBusMessage& reply);
    void finish(const Verdict& verdict);
    void subscribe(const QString& path);
    void unsubscribe();

    QDBusConnection session_;
    QString handle_;
    QString owner_;
    QString subscribed_;
    bool finished_ = false;
    std::function<void(const Verdict&)> done_;
};

} // namespace dorvo
