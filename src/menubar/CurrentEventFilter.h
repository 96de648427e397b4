// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Clock.h"
#include "platform/UserInterface.h"

#include <QObject>
#include <functional>
#include <optional>

class QWindow;

namespace dorvo {

// Keeps the input event the application is dispatching now: every mouse press, release, move and drag, key
// press and release, modifier change and wheel turn that reaches one of the application's windows is noted
// (its kind, the Clock's uptime when it arrived, and which of our windows it went to) and forgotten once the
// event loop is idle again, so code running from a timer or a D-Bus call sees no event. Main thread only.
class CurrentEventFilter : public QObject {
    Q_OBJECT
public:
    // `windowOf` tells which of our windows a Qt window is (Popover, Settings, Other).
    CurrentEventFilter(const Clock& clock, std::function<EventWindow(QWindow*)> windowOf, QObject* parent = nullptr);

    // The event being dispatched; absent outside event handling.
    std::optional<InputEvent> current() const { return current_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void note(InputEvent event);

    const Clock& clock_;
    std::function<EventWindow(QWindow*)> windowOf_;
    std::optional<InputEvent> current_;
    quint64 generation_ = 0;
};

} // namespace dorvo
