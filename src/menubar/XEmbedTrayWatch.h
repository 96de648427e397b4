// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <cstdint>

namespace dorvo {

// Whether an XEmbed tray (the owner of the selection _NET_SYSTEM_TRAY_S<screen>) is on the display, for the
// whole run: a tray that takes the selection announces itself with a MANAGER client message to the root
// window, and a tray that goes away destroys its window. Reads Qt's own X connection; off X11 there is never a
// tray. Main thread only.
class XEmbedTrayWatch : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit XEmbedTrayWatch(QObject* parent = nullptr);
    ~XEmbedTrayWatch() override;

    bool present() const { return owner_ != 0; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    // The tray came or went.
    void changed();

private:
    // Asks the server who owns the selection now and follows that window's destruction.
    void recheck();

    void* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint32_t selection_ = 0;
    std::uint32_t manager_ = 0;
    std::uint32_t owner_ = 0;
};

} // namespace dorvo
