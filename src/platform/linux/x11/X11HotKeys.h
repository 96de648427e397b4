// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/HotKeys.h"
#include "platform/linux/x11/X11Connection.h"

#include <QObject>
#include <memory>
#include <vector>

namespace dorvo {

// System-wide hot keys on X11: a passive key grab on the root window of a connection of its own, once for
// each state of Caps Lock and Num Lock so that those locks never stop the key. Understands W (13) and Space
// (49) with control, option (Alt, Mod1) and shift; another key or modifier bit is refused. A combination that
// another client grabbed (BadAccess), or that this object already holds, is refused and leaves no grab behind.
// Holding the combination down runs the handlers once, not once per auto-repeat. Main thread only.
class X11HotKeys : public QObject, public HotKeys {
    Q_OBJECT

public:
    // Opens `displayName` (nullptr: $DISPLAY); without a server every registration is refused.
    explicit X11HotKeys(const char* displayName = nullptr);
    ~X11HotKeys() override;

    std::unique_ptr<Subscription> installHandler(std::function<void()> pressed) override;
    std::unique_ptr<Subscription> registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                 std::uint32_t signature, std::uint32_t id) override;

signals:
    void pressed();

private:
    struct Grab {
        unsigned keycode;
        unsigned modifiers;
        std::uint64_t token;
    };

    void handle(XEvent& event);
    void ungrab(const Grab& grab);
    // The lock states a grab is repeated for: none, Caps Lock, Num Lock, both.
    std::vector<unsigned> lockVariants() const;

    X11Connection connection_;
    std::shared_ptr<std::vector<Grab>> grabs_ = std::make_shared<std::vector<Grab>>();
    std::uint64_t nextToken_ = 0;
    // The key of a combination held down now, so that its auto-repeat does not count as new presses.
    unsigned heldKeycode_ = 0;
};

} // namespace dorvo
