// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/AppDelegate.h"

#include <QWidget>
#include <array>
#include <memory>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace dorvo {

class AccentButton;
class SettingsTab;

// The settings window's content, 650 × 650: a header, six tabs ("Shift", "Movement", "Roster", "App rules",
// "Power & login", "Profiles & more") over a scrolling page, and a footer with the controller's settings
// message and "Done" (the default button: Return presses it; it hides the window through the controller).
//
// Every control reads the controller and writes through it at once; there is nothing to apply or cancel. The
// view's own state is only the selected tab and the name typed for a new profile; both last as long as the view,
// which is made once per run and hidden, not destroyed, between showings. It follows the controller's change
// notifications (while hidden it catches up when shown again). Main thread only.
class DorvoSettings : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTabCount = 6;

    explicit DorvoSettings(std::shared_ptr<AppDelegate> model, QWidget* parent = nullptr);
    ~DorvoSettings() override;

    int selectedTab() const { return selectedTab_; }
    void selectTab(int index);
    // Selects the page that holds `page`'s control, scrolls it into view and gives it the keyboard focus.
    void showPage(SettingsPage page);
    // The name typed for a new profile.
    QString profileName() const;

    // The pieces tests and screenshots reach for.
    AccentButton* tabButton(int index) const { return tabButtons_.at(index); }
    QScrollArea* page(int index) const { return pages_.at(index); }
    QPushButton* doneButton() const { return done_; }
    QLabel* messageLabel() const { return message_; }
    // The controller's notice about the settings file: in the footer's line while that line says it, else
    // on a line of its own above the footer; "Try again" beside it while the notice is a failure.
    QLabel* noticeLabel() const { return notice_; }
    // The "Try again" beside the notice where it is shown (hidden when there is none to offer).
    QPushButton* retryButton() const;

    // Brings every control in line with the controller.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::shared_ptr<AppDelegate> model_;
    std::unique_ptr<Subscription> subscription_;
    int selectedTab_ = 0;
    bool stale_ = false;
    std::array<AccentButton*, kTabCount> tabButtons_{};
    std::array<QScrollArea*, kTabCount> pages_{};
    std::array<SettingsTab*, kTabCount> tabs_{};
    QStackedWidget* stack_;
    QLabel* message_;
    QLabel* notice_;
    QPushButton* retry_;
    QPushButton* footerRetry_;
    QPushButton* done_;
};

} // namespace dorvo
