// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace dorvo {

// What one mechanism of the session can do, checked live: whether it is there, which mechanism answers (a
// protocol or D-Bus interface name, empty when none does), and in a sentence for the user why it is not.
struct MechanismStatus {
    bool available = false;
    std::string mechanism;
    std::string whyNot;

    static MechanismStatus availableThrough(std::string mechanism) { return {true, std::move(mechanism), {}}; }
    static MechanismStatus unavailable(std::string mechanism, std::string whyNot) {
        return {false, std::move(mechanism), std::move(whyNot)};
    }
};

// How a Wayland session's pointer moves are checked afterwards: on an idle counter that counts whatever inhibits
// idling, on one that falls silent while another app inhibits idling (no check meanwhile), or not at all (no
// counter).
enum class WaylandMoveCheck { Counter, CounterUnlessInhibited, None };

} // namespace dorvo
