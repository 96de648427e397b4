#pragma once

#include "platform/HotKeys.h"
#include "platform/linux/posix/HotKeyCombination.h"
#include "platform/linux/wayland/MechanismStatus.h"

#include <QObject>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QSocketNotifier;

namespace dorvo {

// The key names sway's `bindsym` takes for a combination ("Ctrl+Mod1+Shift+w", "Ctrl+Mod1+space").
std::string swayKeys(const HotKeyCombination& combination);

// Whether the sway configuration `config` binds `combination` itself in its default mode (a `bindsym` line or
// block, modifiers and `set` variables resolved, the key's case ignored). A runtime binding would replace the
// user's own, and removing it later would leave the key with nothing.
bool swayConfigBinds(std::string_view config, const HotKeyCombination& combination);

// System-wide hot keys on sway, over its IPC socket (the i3-ipc framing): each hot key is a runtime binding
// `bindsym --no-repeat <keys> nop <marker>`, with a marker unique to this object, and a press arrives as
// sway's `binding` event naming that command. A configuration reload drops runtime bindings, so each one is
// made again after it. Removing a hot key runs `unbindsym`. A combination the user's configuration binds, or
// that this object already holds, is refused, as is one sway does not accept. Commands wait for sway's
// answer (a short bound); the events are read on the Qt event loop through a socket notifier, never blocking.
// Main thread only.
class SwayHotKeys : public QObject, public HotKeys {
    Q_OBJECT

public:
    static constexpr const char* kMechanism = "sway IPC";

    // Connects to the IPC socket at `socketPath` (none: $SWAYSOCK; empty: there is none).
    explicit SwayHotKeys(std::optional<std::string> socketPath = std::nullopt);
    ~SwayHotKeys() override;

    // Whether sway answers on its IPC socket, or why not.
    MechanismStatus status() const { return status_; }

    std::unique_ptr<Subscription> installHandler(std::function<void()> pressed) override;
    std::unique_ptr<Subscription> registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                 std::uint32_t signature, std::uint32_t id) override;
    bool available() const override { return status_.available; }

signals:
    void pressed();
    // After a configuration reload, once the bindings have been made again.
    void bindingsRestored();

private:
    struct Binding {
        HotKeyCombination combination;
        std::string marker;
        std::uint64_t token = 0;
        // Whether sway holds it now (a reload may find the combination taken by the configuration).
        bool bound = false;
    };
    struct Reply {
        std::uint32_t type = 0;
        std::string payload;
    };

    // Sends one message on the command socket and waits for its answer; none when sway did not answer.
    std::optional<Reply> request(std::uint32_t type, std::string_view payload);
    // Runs one sway command; true when sway reports success.
    bool run(const std::string& command);
    // Makes the runtime binding unless the configuration binds the combination.
    bool bind(Binding& binding);
    void unbind(Binding& binding);
    void readEvents();
    void handleEvent(std::uint32_t type, const std::string& payload);
    void closeEvents();

    std::string socketPath_;
    int commandFd_ = -1;
    int eventFd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::string eventBuffer_;
    std::string instanceMarker_;
    std::shared_ptr<std::vector<Binding>> bindings_ = std::make_shared<std::vector<Binding>>();
    std::uint64_t nextToken_ = 1;
    MechanismStatus status_;
};

} // namespace dorvo
