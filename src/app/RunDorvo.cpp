#include "app/RunDorvo.h"

#include "engine/AppDelegate.h"

namespace dorvo {

int runDorvo(Platform& platform) {
    auto& ui = platform.userInterface;
    ui.removeArgumentDomain();
    std::shared_ptr<AppDelegate> controller = AppDelegate::create(platform);
    ui.setAccessoryPolicy();
    ui.run([&controller] { controller->applicationDidFinishLaunching(); },
           [&controller] { controller->applicationWillTerminate(); });
    return 0;
}

} // namespace dorvo
