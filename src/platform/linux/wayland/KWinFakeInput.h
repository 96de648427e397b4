// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/linux/wayland/PointerMechanism.h"

#include <string>

struct org_kde_kwin_fake_input;

namespace dorvo {

class WaylandConnection;

// The pointer of KWin through org_kde_kwin_fake_input. KWin offers the global only to a client whose
// executable an installed desktop entry names by its absolute path in Exec, with the interface listed in
// X-KDE-Wayland-Interfaces (however the program was started); it asks no question. Authenticated once, at
// start.
class KWinFakeInput : public PointerMechanism {
public:
    static constexpr const char* kMechanism = "org_kde_kwin_fake_input";

    // Uses `connection`, which must outlive this object.
    explicit KWinFakeInput(WaylandConnection& connection);
    ~KWinFakeInput() override;
    KWinFakeInput(const KWinFakeInput&) = delete;
    KWinFakeInput& operator=(const KWinFakeInput&) = delete;

    MechanismStatus status() const override;
    bool moveBy(double dx, double dy) override;

    // Whether the compositor on `connection` looks like KWin (it offers KDE's own output and desktop globals).
    static bool isKWin(const WaylandConnection& connection);
    // Why KWin withholds one of its restricted interfaces, in a sentence for the user (no protocol name): it
    // offers them only to the program its installed desktop entry names by absolute path, listing them in
    // X-KDE-Wayland-Interfaces. `what` is what the interface would let Dorvo do ("move the pointer").
    static std::string withheldReason(const std::string& what);

private:
    WaylandConnection& connection_;
    org_kde_kwin_fake_input* fakeInput_ = nullptr;
};

} // namespace dorvo
