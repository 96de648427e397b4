#pragma once

namespace dorvo {

// Permission to post input events (the Accessibility trust; on X11: the XTEST extension is present).
// Main thread only.
class Accessibility {
public:
    virtual ~Accessibility() = default;
    // Whether this process may post pointer events now. Asked afresh every time; never cached.
    virtual bool isProcessTrusted() const = 0;
    // Asks the system to show its own request to grant the permission. The answer is not reported.
    virtual void promptForTrust() = 0;
};

} // namespace dorvo
