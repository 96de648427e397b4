#include "engine/GlobalShortcut.h"

namespace dorvo {

GlobalShortcut::GlobalShortcut(HotKeys& hotKeys) : hotKeys_(hotKeys) {
    handler_ = hotKeys_.installHandler([this] { pressed(); });
}

GlobalShortcut::~GlobalShortcut() {
    key_.reset();
    handler_.reset();
    action = nullptr;
}

void GlobalShortcut::pressed() {
    // A copy: the action may end this shortcut's life (a stop that disarms drops it).
    std::function<void()> run = action;
    if (run) {
        run();
    }
}

std::uint32_t GlobalShortcut::keyCode(const Choice<Shortcut>& hotkey) {
    return hotkey == Shortcut::ControlOptionSpace ? kKeyCodeSpace : kKeyCodeW;
}

std::uint32_t GlobalShortcut::modifiers(const Choice<Shortcut>& hotkey) {
    return hotkey == Shortcut::ControlOptionShiftW ? kControlOptionShift : kControlOption;
}

bool GlobalShortcut::registerHotKey(const Choice<Shortcut>& hotkey) {
    key_.reset();
    if (hotkey == Shortcut::None) {
        return true;
    }
    key_ = hotKeys_.registerHotKey(keyCode(hotkey), modifiers(hotkey), kSignature, kIdentifier);
    return key_ != nullptr;
}

} // namespace dorvo
