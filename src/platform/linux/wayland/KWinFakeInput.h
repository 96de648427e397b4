#pragma once

#include "platform/linux/wayland/PointerMover.h"

struct org_kde_kwin_fake_input;

namespace dorvo {

class WaylandConnection;

// The pointer of KWin through org_kde_kwin_fake_input. KWin offers the global only to a program whose desktop
// entry lists the interface in X-KDE-Wayland-Interfaces and names the program by its absolute path in Exec;
// it asks no question. Authenticated once, at start.
class KWinFakeInput : public PointerMover {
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

private:
    WaylandConnection& connection_;
    org_kde_kwin_fake_input* fakeInput_ = nullptr;
};

} // namespace dorvo
