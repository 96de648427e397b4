// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Accessibility.h"
#include "platform/Clock.h"
#include "platform/ConsoleSession.h"
#include "platform/Defaults.h"
#include "platform/HotKeys.h"
#include "platform/LocaleFormat.h"
#include "platform/LoginItems.h"
#include "platform/MotionPreference.h"
#include "platform/Notifications.h"
#include "platform/PlatformTexts.h"
#include "platform/PointerEvents.h"
#include "platform/PowerManagement.h"
#include "platform/PowerSources.h"
#include "platform/RunLoop.h"
#include "platform/Screens.h"
#include "platform/SystemEvents.h"
#include "platform/UserInterface.h"
#include "platform/Volumes.h"
#include "platform/Workspace.h"

namespace dorvo {

// Every way the core reaches the world, in one bundle handed to the controller. The referenced pieces are
// owned elsewhere (the simulated platform, or the Linux backends in main) and outlive every user of the bundle.
struct Platform {
    Clock& clock;
    RunLoop& runLoop;
    Defaults& defaults;
    const LocaleFormat& localeFormat;
    const MotionPreference& motionPreference;
    Workspace& workspace;
    Screens& screens;
    Volumes& volumes;
    PowerSources& powerSources;
    PowerManagement& powerManagement;
    PointerEvents& pointerEvents;
    Accessibility& accessibility;
    HotKeys& hotKeys;
    Notifications& notifications;
    LoginItems& loginItems;
    ConsoleSession& consoleSession;
    SystemEvents& systemEvents;
    UserInterface& userInterface;
    const PlatformTexts& texts;
};

} // namespace dorvo
