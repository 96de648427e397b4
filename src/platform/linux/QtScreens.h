#pragma once

#include "platform/Screens.h"
#include "platform/linux/X11Connection.h"

#include <QObject>
#include <QRect>
#include <QString>
#include <map>

class QScreen;

namespace dorvo {

// The displays as Qt's screens (on X11 the RandR monitors), the main one first. Bounds are in X root-window
// pixels, the space of the pointer's location, whatever high-DPI scaling Qt applies to its own coordinates:
// under scaling they are read from RandR (two short round trips on a connection of its own), unscaled they
// are Qt's.
// Panels named eDP*, LVDS* or DSI* are built in. The id is a hash of the output name (absent for a screen
// without a name), so it stays the same across reconnections. Changes reach the observers once per turn of
// the event loop, after Qt's list is up to date. Needs a QGuiApplication; main thread only.
class QtScreens : public QObject, public Screens {
    Q_OBJECT

public:
    // Reads RandR on `displayName` (nullptr: $DISPLAY) when Qt scales; needs a QGuiApplication.
    explicit QtScreens(const char* displayName = nullptr);

    std::vector<ScreenInfo> screens() const override;
    std::unique_ptr<Subscription> observeParametersChanged(std::function<void()> handler) override;

    // Whether an output of this name is a panel built into the machine.
    static bool isBuiltInName(const QString& outputName);

signals:
    void parametersChanged();

private:
    void watch(QScreen* screen);
    void changed();
    // The RandR monitors' rectangles in root-window pixels, by name.
    std::map<QString, QRect> monitorGeometry() const;

    X11Connection connection_;
    bool notificationPending_ = false;
};

} // namespace dorvo
