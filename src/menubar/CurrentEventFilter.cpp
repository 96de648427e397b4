// SPDX-License-Identifier: GPL-3.0-or-later
#include "menubar/CurrentEventFilter.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

namespace dorvo {

namespace {

bool isModifierKey(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

// The kind of a Qt input event, or none for events that have no kind of their own (a middle or right button
// released, a touch).
std::optional<InputEventType> kindOf(const QEvent& event) {
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto button = static_cast<const QMouseEvent&>(event).button();
        if (button == Qt::LeftButton) {
            return InputEventType::LeftMouseDown;
        }
        if (button == Qt::RightButton) {
            return InputEventType::RightMouseDown;
        }
        return std::nullopt;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<const QMouseEvent&>(event).button() == Qt::LeftButton) {
            return InputEventType::LeftMouseUp;
        }
        return std::nullopt;
    case QEvent::MouseMove: {
        auto buttons = static_cast<const QMouseEvent&>(event).buttons();
        if (buttons & Qt::LeftButton) {
            return InputEventType::LeftMouseDragged;
        }
        if (buttons & Qt::RightButton) {
            return InputEventType::RightMouseDragged;
        }
        if (buttons != Qt::NoButton) {
            return InputEventType::OtherMouseDragged;
        }
        return InputEventType::MouseMoved;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        if (isModifierKey(static_cast<const QKeyEvent&>(event).key())) {
            return InputEventType::FlagsChanged;
        }
        return event.type() == QEvent::KeyPress ? InputEventType::KeyDown : InputEventType::KeyUp;
    }
    case QEvent::Wheel:
        return InputEventType::ScrollWheel;
    default:
        return std::nullopt;
    }
}

bool isInputEvent(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

} // namespace

CurrentEventFilter::CurrentEventFilter(const Clock& clock, std::function<EventWindow(QWindow*)> windowOf,
                                       QObject* parent)
    : QObject(parent), clock_(clock), windowOf_(std::move(windowOf)) {}

bool CurrentEventFilter::eventFilter(QObject* watched, QEvent* event) {
    // An input event reaches the window first and is then passed on to the widget under it; the first
    // delivery, to the window, is the one that counts. Synthesised events (sent by code) are not input.
    if (isInputEvent(event->type()) && event->spontaneous() && watched->isWindowType()) {
        auto* window = static_cast<QWindow*>(watched);
        auto kind = kindOf(*event);
        if (kind) {
            EventWindow where = windowOf_ ? windowOf_(window) : EventWindow::Other;
            // A window that grabs the pointer (the popover) also receives the clicks outside it; those
            // belong to no window of ours.
            if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) {
                QPointF at = static_cast<QSinglePointEvent*>(event)->position();
                if (!QRectF(QPointF(0, 0), QSizeF(window->size())).contains(at)) {
                    where = EventWindow::None;
                }
            }
            note(InputEvent{*kind, clock_.uptime(), where});
        } else {
            current_.reset();
        }
    }
    return QObject::eventFilter(watched, event);
}

void CurrentEventFilter::note(InputEvent event) {
    current_ = event;
    quint64 generation = ++generation_;
    // Forgotten when the event loop next runs its timers, which is after this event's dispatch has ended;
    // a newer event keeps its own note.
    QTimer::singleShot(0, this, [this, generation] {
        if (generation_ == generation) {
            current_.reset();
        }
    });
}

} // namespace dorvo
