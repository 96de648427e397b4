// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/qt/QtScreens.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace dorvo {

namespace {

const QString kBuiltInName = QStringLiteral("Built-in Display");

// FNV-1a over the name's UTF-8 bytes: the same output gets the same id in every run.
std::uint32_t idForName(const QString& name) {
    std::uint32_t hash = 2166136261u;
    for (char byte : name.toUtf8()) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 16777619u;
    }
    return hash;
}

// What one Qt screen becomes; `native` is its rectangle in root-window pixels when known.
ScreenInfo describe(const QScreen& screen, std::optional<QRect> native) {
    ScreenInfo info;
    QString outputName = screen.name();
    if (!outputName.isEmpty()) {
        info.id = idForName(outputName);
    }
    info.builtIn = QtScreens::isBuiltInName(outputName);
    QString name = info.builtIn ? kBuiltInName : screen.model().trimmed();
    if (name.isEmpty()) {
        name = outputName;
    }
    info.name = name.toStdString();
    if (native) {
        info.bounds = DisplayRect{static_cast<double>(native->x()), static_cast<double>(native->y()),
                                  static_cast<double>(native->width()), static_cast<double>(native->height())};
        return info;
    }
    // Under scaling Qt keeps a screen's top-left corner in device pixels and divides its size by the factor
    // (rounded, so the size brought back may be a pixel off; RandR's answer is preferred above).
    QRect geometry = screen.geometry();
    double ratio = screen.devicePixelRatio();
    info.bounds = DisplayRect{static_cast<double>(geometry.x()), static_cast<double>(geometry.y()),
                              std::round(geometry.width() * ratio), std::round(geometry.height() * ratio)};
    return info;
}

} // namespace

QtScreens::QtScreens(std::unique_ptr<MonitorGeometry> geometry) : geometry_(std::move(geometry)) {
    auto* app = qGuiApp;
    connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watch(screen);
        changed();
    });
    connect(app, &QGuiApplication::screenRemoved, this, &QtScreens::changed);
    connect(app, &QGuiApplication::primaryScreenChanged, this, &QtScreens::changed);
    for (QScreen* screen : QGuiApplication::screens()) {
        watch(screen);
    }
}

void QtScreens::watch(QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, &QtScreens::changed);
}

void QtScreens::changed() {
    // One notification for the several signals of one change, sent once Qt has finished updating its list.
    if (notificationPending_) {
        return;
    }
    notificationPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            notificationPending_ = false;
            emit parametersChanged();
        },
        Qt::QueuedConnection);
}

bool QtScreens::isBuiltInName(const QString& outputName) {
    return outputName.startsWith(QLatin1String("eDP"), Qt::CaseInsensitive) ||
           outputName.startsWith(QLatin1String("LVDS"), Qt::CaseInsensitive) ||
           outputName.startsWith(QLatin1String("DSI"), Qt::CaseInsensitive);
}

QtScreens::~QtScreens() = default;

std::vector<ScreenInfo> QtScreens::screens() const {
    QList<QScreen*> screens = QGuiApplication::screens();
    // Unscaled, Qt's rectangles are the root window's pixels already: no need to ask the server.
    bool scaled = std::any_of(screens.begin(), screens.end(),
                              [](const QScreen* screen) { return screen->devicePixelRatio() != 1.0; });
    std::map<QString, QRect> monitors = scaled && geometry_ ? geometry_->monitors() : std::map<QString, QRect>{};
    std::vector<ScreenInfo> result;
    for (const QScreen* screen : screens) {
        auto found = monitors.find(screen->name());
        result.push_back(describe(*screen, found != monitors.end() ? std::optional(found->second) : std::nullopt));
    }
    return result;
}

std::unique_ptr<Subscription> QtScreens::observeParametersChanged(std::function<void()> handler) {
    QMetaObject::Connection link = connect(this, &QtScreens::parametersChanged, this, std::move(handler));
    return std::make_unique<CallbackSubscription>([link] { QObject::disconnect(link); });
}

} // namespace dorvo
