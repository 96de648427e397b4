#pragma once

#include "platform/Accessibility.h"
#include "platform/linux/X11Connection.h"

namespace dorvo {

// The permission to post pointer events on X11: the server offers the XTEST extension. Asked of the server
// on every call (one short round trip on a connection of its own). Main thread only.
class XTestAccessibility : public Accessibility {
public:
    // Opens `displayName` (nullptr: $DISPLAY); without a server the process is never trusted.
    explicit XTestAccessibility(const char* displayName = nullptr);

    bool isProcessTrusted() const override;
    void promptForTrust() override;

private:
    X11Connection connection_;
};

} // namespace dorvo
