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
// the lost handler. An assertion the system has yet to answer is pending: it counts as not held, `set` does not
// ask for it again meanwhile, and its answer goes to the answer handler; a refusal is then reported by the next
// `set` that still wants it. Main thread only.
class AwakeAssertions {
public:
    static constexpr const char* kAssertionName = "Dorvo's active shift";

    explicit AwakeAssertions(PowerManagement& power);
    ~AwakeAssertions();
    AwakeAssertions(const AwakeAssertions&) = delete;
    AwakeAssertions& operator=(const AwakeAssertions&) = delete;

    // Brings the held assertion in line with the wanted state: the display one when active, `mode` is not
    // "Wiggle" and `display`; the system one when active and `mode` is not "Wiggle"; nothing otherwise. False
    // only when a needed assertion was refused (then nothing is held, and the next call tries again). True while
    // the needed assertion is pending: see `pending`.
    bool set(bool active, const Choice<Mode>& mode, bool display);
    // Releases every held assertion and forgets the configuration.
    void release();
    // Called after the system dropped the held assertion: nothing is held then, and `set` takes it again.
    void setLostHandler(std::function<void()> handler) { onLost_ = std::move(handler); }
    // Called when the system answered a pending assertion, held or refused; the next `set` tells which.
    void setAnswerHandler(std::function<void()> handler) { onAnswer_ = std::move(handler); }

    // How many assertions are held: 0 or 1. A pending one is not.
    int count() const { return held_ && !held_->pending() ? 1 : 0; }
    // Whether an assertion was asked for and the system has yet to answer.
    bool pending() const { return held_ && held_->pending(); }
    // The kind of assertion held, absent when none is (or it is pending).
    std::optional<AssertionType> configuration() const;
    // The assertion held, null when none is (or it is pending).
    const PowerAssertion* held() const { return count() != 0 ? held_.get() : nullptr; }

private:
    void lost();
    void answered(const std::string& refusal);

    PowerManagement& power_;
    // Held, or pending.
    std::unique_ptr<PowerAssertion> held_;
    std::unique_ptr<Subscription> lostObservation_;
    std::unique_ptr<Subscription> answerObservation_;
    // The kind whose pending assertion was refused, until a `set` reports it.
    std::optional<AssertionType> refused_;
    std::function<void()> onLost_;
    std::function<void()> onAnswer_;
};

} // namespace dorvo
