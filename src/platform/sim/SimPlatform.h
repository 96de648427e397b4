// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/DefaultsMap.h"
#include "platform/Platform.h"
#include "platform/PlatformTexts.h"
#include "platform/sim/SimAccessibility.h"
#include "platform/sim/SimClock.h"
#include "platform/sim/SimConsoleSession.h"
#include "platform/sim/SimHotKeys.h"
#include "platform/sim/SimLocaleFormat.h"
#include "platform/sim/SimLoginItems.h"
#include "platform/sim/SimMotionPreference.h"
#include "platform/sim/SimNotifications.h"
#include "platform/sim/SimPointerEvents.h"
#include "platform/sim/SimPowerManagement.h"
#include "platform/sim/SimPowerSources.h"
#include "platform/sim/SimRunLoop.h"
#include "platform/sim/SimScreens.h"
#include "platform/sim/SimSystemEvents.h"
#include "platform/sim/SimUserInterface.h"
#include "platform/sim/SimVolumes.h"
#include "platform/sim/SimWorkspace.h"

namespace dorvo {

// The whole simulated world, one of each piece, on one virtual clock, with the `Platform` bundle over it.
// Its texts are those of Dorvo's macOS build (PlatformTexts::macOS()). Not copyable or movable: the bundle
// refers to the members.
class SimPlatform {
public:
    // The defaults repeat those of SimClock, so a platform built without arguments starts at the
    // same instant as a clock built alone. Uptime starts at 1000 s whatever `start` is.
    explicit SimPlatform(Date start = dateFromSecondsSince1970(1765965600.0),
                         std::string timeZone = "America/New_York");
    SimPlatform(const SimPlatform&) = delete;
    SimPlatform& operator=(const SimPlatform&) = delete;

    // Valid only while this object lives. It leads to the same objects as the accessors below, so
    // what a test sets through hotKeys() shows up in code that was given the bundle.
    Platform& platform() { return platform_; }

    // Moves virtual time forward, firing due timers and delayed blocks in order.
    void advance(double seconds) { runLoop_.advance(seconds); }

    // Moving time through the clock itself changes the time and nothing else: SimClock::advance
    // runs no timers. Use advance() above when due timers and delayed blocks should fire.
    SimClock& clock() { return clock_; }
    SimRunLoop& runLoop() { return runLoop_; }
    DefaultsMap& defaults() { return defaults_; }
    SimLocaleFormat& localeFormat() { return localeFormat_; }
    SimMotionPreference& motionPreference() { return motionPreference_; }
    SimWorkspace& workspace() { return workspace_; }
    SimScreens& screens() { return screens_; }
    SimVolumes& volumes() { return volumes_; }
    SimPowerSources& powerSources() { return powerSources_; }
    SimPowerManagement& powerManagement() { return powerManagement_; }
    SimPointerEvents& pointerEvents() { return pointerEvents_; }
    SimAccessibility& accessibility() { return accessibility_; }
    // Like its neighbours, returns the simulated type rather than the interface, which gives tests
    // the scripting calls such as press() and setTaken().
    SimHotKeys& hotKeys() { return hotKeys_; }
    SimNotifications& notifications() { return notifications_; }
    SimLoginItems& loginItems() { return loginItems_; }
    SimConsoleSession& consoleSession() { return consoleSession_; }
    SimSystemEvents& systemEvents() { return systemEvents_; }
    SimUserInterface& userInterface() { return userInterface_; }
    PlatformTexts& texts() { return texts_; }

private:
    // Must stay ahead of runLoop_, pointerEvents_ and userInterface_, whose constructors receive
    // it. Members are destroyed in reverse order, so the clock also outlives them.
    SimClock clock_;
    SimRunLoop runLoop_;
    DefaultsMap defaults_;
    SimLocaleFormat localeFormat_;
    SimMotionPreference motionPreference_;
    SimWorkspace workspace_;
    SimScreens screens_;
    SimVolumes volumes_;
    SimPowerSources powerSources_;
    SimPowerManagement powerManagement_;
    SimPointerEvents pointerEvents_;
    SimAccessibility accessibility_;
    SimHotKeys hotKeys_;
    SimNotifications notifications_;
    SimLoginItems loginItems_;
    SimConsoleSession consoleSession_;
    SimSystemEvents systemEvents_;
    SimUserInterface userInterface_;
    PlatformTexts texts_;
    // Declared last so that every member it refers to is already built when it is filled, and so
    // that it is destroyed before them. A new member the bundle needs belongs above this line.
    Platform platform_;
};

} // namespace dorvo
