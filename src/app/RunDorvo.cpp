// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/RunDorvo.h"

#include "engine/AppDelegate.h"

namespace dorvo {

int runDorvo(Platform& platform, const std::function<void(const std::shared_ptr<AppDelegate>&)>& didCreateController) {
    auto& ui = platform.userInterface;
    // Must come before create(), which loads the settings and could otherwise pick up values given
    // on the command line.
    ui.removeArgumentDomain();
    std::shared_ptr<AppDelegate> controller = AppDelegate::create(platform);
    if (didCreateController) {
        didCreateController(controller);
    }
    ui.setAccessoryPolicy();
    // Capturing the local controller by reference holds because run() returns only once the loop
    // has ended.
    ui.run([&controller] { controller->applicationDidFinishLaunching(); },
           [&controller] { controller->applicationWillTerminate(); });
    return 0;
}

} // namespace dorvo
