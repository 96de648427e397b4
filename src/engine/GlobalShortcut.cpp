// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/GlobalShortcut.h"

namespace dorvo {

// The handler captures `this`, so the object must stay at one address; the header deletes copying
// for that reason.
GlobalShortcut::GlobalShortcut(HotKeys& hotKeys) : hotKeys_(hotKeys) {
    handler_ = hotKeys_.installHandler([this] { pressed(); });
}

GlobalShortcut::~GlobalShortcut() {
    // The key goes before the handler, so no key stays registered with nothing to receive its
    // press.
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

// Any value other than ControlOptionSpace, even an unknown one, falls back to the W key.
std::uint32_t GlobalShortcut::keyCode(const Choice<Shortcut>& hotkey) {
    return hotkey == Shortcut::ControlOptionSpace ? kKeyCodeSpace : kKeyCodeW;
}

std::uint32_t GlobalShortcut::modifiers(const Choice<Shortcut>& hotkey) {
    return hotkey == Shortcut::ControlOptionShiftW ? kControlOptionShift : kControlOption;
}

GlobalShortcut::Registration GlobalShortcut::registerHotKey(const Choice<Shortcut>& hotkey) {
    key_.reset();
    // The callback keeps its own number: if call 1 is still waiting when call 2 raises the counter
    // to 2, the verdict for 1 no longer matches and is dropped.
    const std::uint64_t generation = ++generation_;
    state_ = Registration::Pending;
    if (hotkey == Shortcut::None) {
        // No key is requested, so key_ stays null and hasKey() is false although the state is
        // Registered.
        state_ = Registration::Registered;
        return state_;
    }
    answering_ = true;
    key_ = hotKeys_.requestHotKey(keyCode(hotkey), modifiers(hotkey), kSignature, kIdentifier,
                                  [this, generation](bool registered) {
                                      if (generation != generation_) {
                                          return;
                                      }
                                      state_ = registered ? Registration::Registered : Registration::Refused;
                                      // A verdict given at once is this call's result.
                                      if (answering_) {
                                          return;
                                      }
                                      // Copied for the same reason as in pressed(): the handler
                                      // may replace `verdict` while it runs.
                                      std::function<void(bool)> run = verdict;
                                      if (run) {
                                          run(registered);
                                      }
                                  });
    answering_ = false;
    // A Pending state with a non-null key_ is left alone, since its answer is still to come.
    if (state_ == Registration::Pending && key_ == nullptr) {
        // Refused without a word.
        state_ = Registration::Refused;
    }
    return state_;
}

} // namespace dorvo
