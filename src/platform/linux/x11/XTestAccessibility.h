// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Accessibility.h"
#include "platform/linux/x11/X11Connection.h"

#include <optional>

namespace dorvo {

// The permission to post pointer events on X11: the server offers the XTEST extension. Asked of the server
// once, on a connection of its own: a server's extensions are fixed for its life, and the engine asks on
// every reconcile (four times a minute while a roster is armed), where a round trip would wake Dorvo each
// time. Main thread only.
class XTestAccessibility : public Accessibility {
public:
    // Opens `displayName` (nullptr: $DISPLAY); without a server the process is never trusted.
    explicit XTestAccessibility(const char* displayName = nullptr);

    bool isProcessTrusted() const override;
    void promptForTrust() override;

private:
    X11Connection connection_;
    mutable std::optional<bool> present_;
};

} // namespace dorvo
