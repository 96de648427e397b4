// SPDX-License-Identifier: GPL-3.0-or-later
#include "menubar/DorvoTrayMenu.h"

#include "engine/ScriptedControl.h"

#include "engine/AppDelegate.h"
#include "menubar/DorvoPanel.h"
#include "menubar/TrayMenu.h"

namespace dorvo {

namespace {

TrayMenuEntry separatorLine() {
    TrayMenuEntry line;
    line.separator = true;
    return line;
}

} // namespace

DorvoTrayMenu::DorvoTrayMenu(std::shared_ptr<AppDelegate> model, TrayMenu& menu, std::function<void()> openPanel,
                             QObject* parent)
    : QObject(parent), model_(std::move(model)), menu_(menu), openPanel_(std::move(openPanel)) {
    subscription_ = model_->subscribe([this](ObservableProperty) { evaluate(); });
    evaluate();
}

DorvoTrayMenu::~DorvoTrayMenu() {
    subscription_.reset();
    menu_.setEntries({});
}

void DorvoTrayMenu::evaluate() {
    AppDelegate* model = model_.get();
    const bool hasSession = model->hasSession();
    std::vector<TrayMenuEntry> entries;
    entries.push_back(
        {.label = DorvoPanel::mainActionTitle(model->running(), hasSession), .action = [this] { mainAction(); }});
    entries.push_back(
        {.label = QStringLiteral("Smoko 15m"), .visible = hasSession, .action = [model] { model->snooze(15); }});
    entries.push_back(separatorLine());
    entries.push_back({.label = QStringLiteral("Settings & app rules…"), .action = [model] { model->openSettings(); }});
    entries.push_back(separatorLine());
    entries.push_back({.label = QStringLiteral("Exit app"), .action = [model] { DorvoPanel::exitApp(*model); }});
    menu_.setEntries(std::move(entries));
}

void DorvoTrayMenu::mainAction() {
    AppDelegate* model = model_.get();
    if (model->hasSession() || model->running()) {
        model->toggleRunning();
        return;
    }
    // A start from the menu is no click in the panel: it starts a shift only while the session is armed
    // already, as a script's would; otherwise the panel comes up, one click from the start.
    if (model->scriptedControl(ScriptedControl::Activate)) {
        return;
    }
    if (openPanel_) {
        std::function<void()> open = openPanel_;
        open();
    }
}

} // namespace dorvo
