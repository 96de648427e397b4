// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Subscription.h"

#include <QObject>
#include <functional>
#include <memory>

namespace dorvo {

class AppDelegate;
class TrayMenu;

// Fills the tray item's menu from the controller and keeps it current: the panel's main action ("Activate
// Dorvo" / "Pause Dorvo", as its main button says), "Smoko 15m" while the panel offers it, "Settings & app
// rules…" and "Exit app". Each entry calls the operation the panel's control calls.
//
// The one exception is a start. The controller starts a shift by hand only inside a genuine click or key press
// in the panel or the settings window; a choice in the tray menu is not one (the tray host reports it over the
// bus, where any program could send the same), so "Activate Dorvo" brings the panel up, where the start is one
// click away. Main thread only.
class DorvoTrayMenu : public QObject {
    Q_OBJECT
public:
    // `openPanel` brings the panel up as a click on the tray item does.
    DorvoTrayMenu(std::shared_ptr<AppDelegate> model, TrayMenu& menu, std::function<void()> openPanel,
                  QObject* parent = nullptr);
    ~DorvoTrayMenu() override;

    // Reads the controller's state again and sets the entries.
    void evaluate();

private:
    void mainAction();

    std::shared_ptr<AppDelegate> model_;
    TrayMenu& menu_;
    std::function<void()> openPanel_;
    std::unique_ptr<Subscription> subscription_;
};

} // namespace dorvo
