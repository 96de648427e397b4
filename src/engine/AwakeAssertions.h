// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/PowerManagement.h"
#include "settings/Choices.h"

#include <functional>
#include <memory>
#include <optional>

namespace dorvo {

// The idle-sleep assertion held while a shift works in a mode that asks for one. At most one is held; the
// same configuration is never taken twice; destroying the holder releases what it holds. When the system drops
// the held assertion (its service restarted), the holder forgets it, so the next `set` takes it again, and tells
// the lost handler. Main thread only.
class AwakeAssertions {
public:
    static constexpr const char* kAssertionName = "Dorvo's active shift";

    explicit AwakeAssertions(PowerManagement& power);
    ~AwakeAssertions();
    AwakeAssertions(const AwakeAssertions&) = delete;
    AwakeAssertions& operator=(const AwakeAssertions&) = delete;

    // Brings the held assertion in line with the wanted state: the display one when active, `mode` is not
    // "Wiggle" and `display`; the system one when active and `mode` is not "Wiggle"; nothing otherwise. False
    // only when a needed assertion was refused (then nothing is held, and the next call tries again).
    bool set(bool active, const Choice<Mode>& mode, bool display);
    // Releases every held assertion and forgets the configuration.
    void release();
    // Called after the system dropped the held assertion: nothing is held then, and `set` takes it again.
    void setLostHandler(std::function<void()> handler) { onLost_ = std::move(handler); }

    // How many assertions are held: 0 or 1.
    int count() const { return held_ ? 1 : 0; }
    // The kind of assertion held, absent when none is.
    std::optional<AssertionType> configuration() const;
    // The assertion held, null when none is.
    const PowerAssertion* held() const { return held_.get(); }

private:
    void lost();

    PowerManagement& power_;
    std::unique_ptr<PowerAssertion> held_;
    std::unique_ptr<Subscription> lostObservation_;
    std::function<void()> onLost_;
};

} // namespace dorvo
