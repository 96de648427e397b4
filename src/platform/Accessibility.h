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
    // Whether anything on this desktop could move the pointer, granted now or not. False only where the
    // desktop offers programs no way at all (a Wayland compositor without any pointer mechanism): there is no
    // permission to grant, and pointer-moving shifts keep the system awake without moving the pointer.
    virtual bool hasPointerMechanism() const { return true; }
};

} // namespace dorvo
