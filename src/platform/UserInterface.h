// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/AppAppearance.h"
#include "platform/InputEventType.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dorvo {

// The windows an input event can belong to.
enum class EventWindow {
    None,     // no window (a global event)
    Popover,  // the popover that shows the panel
    Settings, // the settings window
    Other,    // any other window (an alert, a panel)
};

// The input event the application is handling now.
struct InputEvent {
    InputEventType type = InputEventType::LeftMouseDown;
    double timestamp = 0; // system uptime in seconds when the event happened (the Clock's uptime base)
    EventWindow window = EventWindow::None;
};

// A modal alert. Its buttons answer 1000 (the first), 1001, 1002, ... in the order given.
struct AlertRequest {
    std::string messageText;
    std::string informativeText;
    std::vector<std::string> buttons;
    // The title of a suppression check box ("Don't show this again"); absent: no check box.
    std::optional<std::string> suppressionTitle;
};

struct AlertResponse {
    int button = 1000;       // 1000 + the index of the chosen button
    bool suppressed = false; // the suppression check box was ticked
};

// A modal open panel for choosing an application.
struct OpenPanelRequest {
    std::string title;
    std::string directory;        // the folder shown first
    bool applicationsOnly = true; // only application bundles (desktop entries) can be chosen
    bool canChooseDirectories = false;
};

// A modal save panel for a JSON file.
struct SavePanelRequest {
    std::string nameFieldValue; // the proposed file name
    bool jsonOnly = true;
};

// How the status item looks; the image is the mascot with a dot, green when `running`, red otherwise.
struct StatusItemPresentation {
    double length = 44;
    bool running = false;
    std::string title;
    std::string tooltip;
    std::string accessibilityLabel;
};

// The application object and its on-screen pieces: the current input event, activation, the status item and
// its popover, the settings window, alerts and panels, appearance and the event loop. Main thread only;
// every callback runs on the main thread. Alerts and panels are modal: the call returns when they close.
// A place in the settings window the program can lead the user to.
enum class SettingsPage {
    LaunchAtLogin, // the Power & login page, at the "Launch Dorvo at login" switch
};

class UserInterface {
public:
    virtual ~UserInterface() = default;

    // Application.
    // Drops settings given on the command line, so they never overlay stored ones.
    virtual void removeArgumentDomain() = 0;
    // Makes the application an accessory (a tray presence without a dock entry or main menu).
    virtual void setAccessoryPolicy() = 0;
    // Runs the event loop: calls `didFinishLaunching` once it is up and `willTerminate` just before it ends;
    // returns when the loop has ended.
    virtual void run(std::function<void()> didFinishLaunching, std::function<void()> willTerminate) = 0;
    // Ends the event loop (after `willTerminate`).
    virtual void terminate() = 0;
    // Whether the application is the active (focused) one.
    virtual bool isActive() const = 0;
    // Brings the application and its windows to the front, ignoring other applications.
    virtual void activateIgnoringOtherApps() = 0;
    // The event being handled now; absent outside event handling (in a timer, say).
    virtual std::optional<InputEvent> currentEvent() const = 0;
    virtual void setAppearance(AppAppearance appearance) = 0;

    // Status item. `action` runs on every click of the item.
    virtual void createStatusItem(double length, std::function<void()> action) = 0;
    virtual bool hasStatusItem() const = 0;
    // Updates the item's length, image, title, tooltip and accessibility label; nothing without an item.
    virtual void updateStatusItem(const StatusItemPresentation& presentation) = 0;

    // Popover (transient: it closes on a click outside it). `didShow` and `didClose` run after it has been
    // shown or closed, however that happened.
    virtual void setupPopover(double width, double height, std::function<void()> didShow,
                              std::function<void()> didClose) = 0;
    virtual bool popoverShown() const = 0;
    // Shows the popover hanging below the status item.
    virtual void showPopover() = 0;
    // Closes the popover if it is shown.
    virtual void closePopover() = 0;

    // Settings window (made on first show, kept when closed).
    virtual bool settingsWindowExists() const = 0;
    virtual bool settingsWindowVisible() const = 0;
    // Creates the window on first use (centred), then makes it key and brings it to the front.
    virtual void showSettingsWindow() = 0;
    // Hides the window; it stays in memory for the next show.
    virtual void hideSettingsWindow() = 0;
    // Shows the settings window (as showSettingsWindow does) at `page`, its control brought into view.
    virtual void showSettingsPage(SettingsPage page) {
        (void)page;
        showSettingsWindow();
    }

    // Modal dialogs.
    virtual AlertResponse runAlert(const AlertRequest& request) = 0;
    // The chosen item's path, absent when cancelled.
    virtual std::optional<std::string> runOpenPanel(const OpenPanelRequest& request) = 0;
    // The chosen destination's path, absent when cancelled.
    virtual std::optional<std::string> runSavePanel(const SavePanelRequest& request) = 0;
};

} // namespace dorvo
