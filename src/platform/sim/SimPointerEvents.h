// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/PointerEvents.h"
#include "platform/sim/SimClock.h"

#include <map>
#include <vector>

namespace dorvo {

// A scripted pointer and input history on the virtual clock. The pointer starts at (100, 100) with no button
// held; no input of any kind has happened (the idle time of each type is the uptime). Posting a move puts the
// pointer there and counts as a mouse-moved event now, as the system's combined event state does.
class SimPointerEvents : public PointerEvents {
public:
    explicit SimPointerEvents(const SimClock& clock) : clock_(clock) {}

    unsigned pressedMouseButtons() const override { return buttons_; }
    double secondsSinceLastEvent(InputEventType type) const override;
    bool tellsLocation() const override { return tellsLocation_; }
    std::optional<DisplayPoint> location() const override {
        return tellsLocation_ ? location_ : std::optional<DisplayPoint>();
    }
    std::optional<PointerMove> makeMouseMoved(DisplayPoint to) override;
    std::optional<PointerMove> makeMouseMovedBy(DisplayPoint offset) override;
    void post(const PointerMove& move) override;
    std::unique_ptr<Subscription> watchInput() override;
    bool inputKnown() const override { return inputKnown_; }

    void setPressedMouseButtons(unsigned mask) { buttons_ = mask; }
    // Absent: the location cannot be read.
    void setLocation(std::optional<DisplayPoint> location) { location_ = location; }
    // The user's own input of `type` happens now.
    void userInput(InputEventType type);
    // The user moves the pointer to `to` now (a mouse-moved event).
    void userMovedTo(DisplayPoint to);
    // The last input of `type` happened `seconds` ago.
    void setSecondsSinceLastEvent(InputEventType type, double seconds);
    // Whether the session tells the user's input (false: a counter silenced by another program).
    void setInputKnown(bool known) { inputKnown_ = known; }
    // A session that does not tell where the pointer is (as Wayland's): no location, moves by offsets only.
    void setTellsLocation(bool tells) { tellsLocation_ = tells; }
    // Makes `makeMouseMoved` and `makeMouseMovedBy` fail while set.
    void setEventCreationFails(bool fails) { creationFails_ = fails; }
    // Makes the pointer sit on whole pixels, as a real display's does: a posted move lands rounded.
    void setWholePixels(bool whole) { wholePixels_ = whole; }

    // Every posted move to a place, in order.
    const std::vector<DisplayPoint>& posted() const { return posted_; }
    // Every posted move by an offset, in order.
    const std::vector<DisplayPoint>& postedOffsets() const { return postedOffsets_; }
    // How many input watches live now.
    int inputWatches() const { return *watches_; }

private:
    const SimClock& clock_;
    unsigned buttons_ = 0;
    std::optional<DisplayPoint> location_ = DisplayPoint{100, 100};
    std::map<InputEventType, double> lastEventUptime_;
    bool creationFails_ = false;
    bool inputKnown_ = true;
    bool wholePixels_ = false;
    bool tellsLocation_ = true;
    std::vector<DisplayPoint> posted_;
    std::vector<DisplayPoint> postedOffsets_;
    // Shared with the handles, which may outlive this object.
    std::shared_ptr<int> watches_ = std::make_shared<int>(0);
};

} // namespace dorvo
