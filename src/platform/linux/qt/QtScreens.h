// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Screens.h"
#include "platform/linux/qt/MonitorGeometry.h"

#include <QObject>
#include <QRect>
#include <QString>
#include <map>
#include <memory>

class QScreen;

namespace dorvo {

// The displays as Qt's screens (on X11 the RandR monitors), the main one first. Bounds are in X root-window
// pixels, the space of the pointer's location, whatever high-DPI scaling Qt applies to its own coordinates:
// under scaling they are read from the server (`MonitorGeometry`: RandR on X11), unscaled they are Qt's.
// Panels named eDP*, LVDS* or DSI* are built in. The id is a hash of the output name (absent for a screen
// without a name), so it stays the same across reconnections. Changes reach the observers once per turn of
// the event loop, after Qt's list is up to date. Needs a QGuiApplication; main thread only.
class QtScreens : public QObject, public Screens {
    Q_OBJECT

public:
    // Asks `geometry` (may be null: Qt's rectangles, rounded) when Qt scales; needs a QGuiApplication.
    explicit QtScreens(std::unique_ptr<MonitorGeometry> geometry = nullptr);
    ~QtScreens() override;

    std::vector<ScreenInfo> screens() const override;
    std::unique_ptr<Subscription> observeParametersChanged(std::function<void()> handler) override;

    // Whether an output of this name is a panel built into the machine.
    static bool isBuiltInName(const QString& outputName);

signals:
    void parametersChanged();

private:
    void watch(QScreen* screen);
    void changed();
    std::unique_ptr<MonitorGeometry> geometry_;
    bool notificationPending_ = false;
};

} // namespace dorvo
