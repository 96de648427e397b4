// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/linux/dbus/ScreenSaverState.h"

#include <QByteArray>
#include <QObject>

class QSocketNotifier;
typedef struct _XDisplay Display;

namespace dorvo {

// The X server's screen saver (the MIT-SCREEN-SAVER extension), watched on an X connection of its own: its
// ScreenSaverNotify events arrive through a QSocketNotifier on the main thread, so nothing here touches Qt's
// own X connection. The state is read once at the start and then kept by the events. Main thread only.
class X11ScreenSaverWatch : public QObject, public ScreenSaverState {
public:
    // `displayName` as XOpenDisplay takes it (empty: $DISPLAY).
    explicit X11ScreenSaverWatch(const QByteArray& displayName, QObject* parent = nullptr);
    ~X11ScreenSaverWatch() override;
    X11ScreenSaverWatch(const X11ScreenSaverWatch&) = delete;
    X11ScreenSaverWatch& operator=(const X11ScreenSaverWatch&) = delete;

    // Whether the display could be opened.
    bool connected() const override { return display_ != nullptr; }
    // Whether the screen saver is on (blanked or showing); false without the extension.
    bool active() const override { return active_; }
    std::unique_ptr<Subscription> observeActive(std::function<void(bool)> handler) override {
        return observers_.subscribe(std::move(handler));
    }

private:
    void readEvents();

    Display* display_ = nullptr;
    int eventBase_ = -1; // -1: no screen-saver extension
    bool active_ = false;
    QSocketNotifier* notifier_ = nullptr;
    Observers<bool> observers_;
};

} // namespace dorvo
