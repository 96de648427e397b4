// SPDX-License-Identifier: GPL-3.0-or-later
#include "menubar/SessionCaption.h"

#include "engine/AppDelegate.h"
#include "windows/DorvoTypography.h"

namespace dorvo {

SessionCaption::SessionCaption(std::shared_ptr<AppDelegate> model, QWidget* parent)
    : PanelText(QString(), parent), model_(std::move(model)) {
    setTextFont(DorvoTypography::body(12));
    setForeground(QPalette::PlaceholderText);
    setMaxLines(2);
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &SessionCaption::refresh);
    refresh();
}

void SessionCaption::refresh() {
    setText(QString::fromStdString(model_->sessionSummary()));
}

void SessionCaption::showEvent(QShowEvent* event) {
    PanelText::showEvent(event);
    refresh();
    timer_.start();
}

void SessionCaption::hideEvent(QHideEvent* event) {
    PanelText::hideEvent(event);
    timer_.stop();
}

} // namespace dorvo
