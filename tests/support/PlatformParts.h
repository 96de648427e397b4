// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Platform.h"

namespace dorvo::testing {

// Parts to put in place of a platform bundle's own; a part left null keeps the bundle's.
struct PartsInPlace {
    Clock* clock = nullptr;
    RunLoop* runLoop = nullptr;
    Defaults* defaults = nullptr;
    const LocaleFormat* localeFormat = nullptr;
    const MotionPreference* motionPreference = nullptr;
    Workspace* workspace = nullptr;
    Screens* screens = nullptr;
    Volumes* volumes = nullptr;
    PowerSources* powerSources = nullptr;
    PowerManagement* powerManagement = nullptr;
    PointerEvents* pointerEvents = nullptr;
    Accessibility* accessibility = nullptr;
    HotKeys* hotKeys = nullptr;
    Notifications* notifications = nullptr;
    LoginItems* loginItems = nullptr;
    ConsoleSession* consoleSession = nullptr;
    SystemEvents* systemEvents = nullptr;
    UserInterface* userInterface = nullptr;
    const PlatformTexts* texts = nullptr;
};

// `base` (the simulated platform's bundle, usually) with some of its parts replaced by real ones, e.g.
//     Platform platform = withParts(sim.platform(), {.pointerEvents = &pointer});
Platform withParts(const Platform& base, const PartsInPlace& parts);

} // namespace dorvo::testing
