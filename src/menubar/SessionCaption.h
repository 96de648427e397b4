// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "menubar/PanelText.h"

#include <QTimer>
#include <memory>

namespace dorvo {

class AppDelegate;

// The line under the status: the controller's session summary in at most two lines. While it is shown it
// refreshes once a second, which keeps a countdown current even when no observed property changes; while hidden
// (the popover closed) its timer stops. Main thread only.
class SessionCaption : public PanelText {
    Q_OBJECT
public:
    explicit SessionCaption(std::shared_ptr<AppDelegate> model, QWidget* parent = nullptr);

    // Reads the summary now.
    void refresh();
    // Whether the once-a-second refresh is running.
    bool ticking() const { return timer_.isActive(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::shared_ptr<AppDelegate> model_;
    QTimer timer_;
};

} // namespace dorvo
