#pragma once

#include <QByteArray>
#include <QObject>

class QSocketNotifier;
typedef struct _XDisplay Display;

namespace dorvo {

// The X server's screen saver (the MIT-SCREEN-SAVER extension), watched on an X connection of its own: its
// ScreenSaverNotify events arrive through a QSocketNotifier on the main thread, so nothing here touches Qt's
// own X connection. The state is read once at the start and then kept by the events. Main thread only.
class X11ScreenSaverWatch : public QObject {
    Q_OBJECT
public:
    // `displayName` as XOpenDisplay takes it (empty: $DISPLAY).
    explicit X11ScreenSaverWatch(const QByteArray& displayName, QObject* parent = nullptr);
    ~X11ScreenSaverWatch() override;
    X11ScreenSaverWatch(const X11ScreenSaverWatch&) = delete;
    X11ScreenSaverWatch& operator=(const X11ScreenSaverWatch&) = delete;

    // Whether the display could be opened.
    bool connected() const { return display_ != nullptr; }
    // Whether the screen saver is on (blanked or showing); false without the extension.
    bool active() const { return active_; }

signals:
    // The screen saver came on or went off.
    void activeChanged(bool active);

private:
    void readEvents();

    Display* display_ = nullptr;
    int eventBase_ = -1; // -1: no screen-saver extension
    bool active_ = false;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace dorvo
