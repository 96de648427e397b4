// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/HotKeys.h"
#include "platform/linux/posix/HotKeyCombination.h"
#include "platform/linux/wayland/MechanismStatus.h"

#include <QObject>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QSocketNotifier;

namespace dorvo {

// The key names sway's `bindsym` takes for a combination ("Ctrl+Mod1+Shift+w", "Ctrl+Mod1+space").
std::string swayKeys(const HotKeyCombination& combination);

// System-wide hot keys on sway, over its IPC socket (the i3-ipc framing): each hot key is a runtime binding
// `bindsym --no-repeat <keys> nop <marker>`, with a marker unique to this object, and a press arrives as
// sway's `binding` event naming that command. A configuration reload drops runtime bindings, so each one is
// made again after it. Removing a hot key runs `unbindsym`. A combination that sway's configuration binds
// (any file it read, any mode, `bindsym` or `bindcode`), or that this object already holds, is refused, as is
// one sway does not accept.
//
// Each binding made is noted in a file under $XDG_RUNTIME_DIR with this process's id; a run that did not
// quit cleanly leaves its note, and the next run removes the bindings it names from that sway at start.
//
// Nothing waits for sway but the removal at destruction (a short bound): the questions at construction
// (its version, the subscription to its events) answer later (observeChanges), as does registration
// (requestHotKey). While sway cannot take the connection (its queue of connections to accept is full) or leaves
// those questions unanswered (busy, or stopped), it is connected to again after a pause that doubles up to 2 s;
// meanwhile the hot key counts as there and a registration waits. The commands go out on a non-blocking socket and
// their answers are read on the Qt event loop, each within a bound, after which the connection counts as broken. Main
// thread only.
class SwayHotKeys : public QObject, public HotKeys {
    Q_OBJECT

public:
    static constexpr const char* kMechanism = "sway IPC";

    // Connects to the IPC socket at `socketPath` (none: $SWAYSOCK; empty: there is none). `notes` is the file
    // the bindings are noted in (none: $XDG_RUNTIME_DIR/dorvo/sway-hot-keys; empty: none are noted).
    explicit SwayHotKeys(std::optional<std::string> socketPath = std::nullopt,
                         std::optional<std::string> notes = std::nullopt);
    ~SwayHotKeys() override;

    // Whether sway answers on its IPC socket, or why not.
    MechanismStatus status() const { return status_; }

    std::unique_ptr<Subscription> installHandler(std::function<void()> pressed) override;
    // sway answers later: refuses. Use requestHotKey.
    std::unique_ptr<Subscription> registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                 std::uint32_t signature, std::uint32_t id) override;
    std::unique_ptr<Subscription> requestHotKey(std::uint32_t keyCode, std::uint32_t modifiers, std::uint32_t signature,
                                                std::uint32_t id, std::function<void(bool)> verdict) override;
    bool available() const override { return status_.available; }

    std::unique_ptr<Subscription> observeChanges(std::function<void()> handler) override;
    // Whether every command sent so far has been answered (or has failed), the questions at start too.
    bool idle() const { return queue_.empty() && !checking_; }
    // Whether sway has answered the questions at start (or they failed).
    bool checked() const { return !checking_; }

signals:
    void pressed();
    // After a configuration reload, once the bindings have been made again.
    void bindingsRestored();
    // Once the leftovers of an earlier run found at start have been removed (or there were none).
    void leftoversCleared();
    // Once sway has answered the questions at start, or they failed.
    void answersChanged();

private:
    struct Binding {
        HotKeyCombination combination;
        std::string marker;
        std::uint64_t token = 0;
        // Whether sway holds it now (a reload may find the combination taken by the configuration).
        bool bound = false;
        // What learns whether the binding was made, while sway has not answered.
        std::function<void(bool)> verdict;
        // Whether its registration was dropped before sway answered (the binding is undone then).
        bool withdrawn = false;
    };
    struct Reply {
        std::uint32_t type = 0;
        std::string payload;
    };
    struct Request {
        std::uint32_t type = 0;
        std::function<void(std::optional<Reply>)> answer;
    };

    // Queues one message on the command socket; `answer` runs from the event loop with sway's answer, or with
    // none when the connection broke.
    void send(std::uint32_t type, std::string_view payload, std::function<void(std::optional<Reply>)> answer);
    // Runs one sway command; `done` gets whether sway reports success.
    void run(const std::string& command, std::function<void(bool)> done);
    // Reads sway's configuration (every file it read) and hands `done` whether it binds the combination; a
    // configuration that cannot be read counts as binding it.
    void configBinds(const HotKeyCombination& combination, std::function<void(bool)> done);
    // Makes the runtime binding unless the configuration binds the combination; `done` gets whether it is made.
    void bind(std::uint64_t token, std::function<void(bool)> done);
    void unbind(Binding& binding);
    void writeCommands();
    void readCommandAnswers();
    void breakCommands(const char* why);
    void readEvents();
    void handleEvent(std::uint32_t type, const std::string& payload);
    void closeEvents();
    Binding* find(std::uint64_t token);
    // The file of notes: adds or removes this process's note of a marker.
    void note(const Binding& binding, bool held);
    void clearLeftovers();
    // Registers the binding `token` with sway.
    void start(std::uint64_t token);
    // The questions at start: both answered goes on; a failure makes the hot key unavailable.
    void finishChecks();
    void checkFailed(const std::string& why);
    // Opens the two connections and asks the questions at start.
    void openConnections();
    // Closes the command connection and drops what was on its way either side (the questions waiting stay queued).
    void closeCommands();
    void closeConnections();
    // While the questions at start wait: drops the connections and opens them again after a pause.
    void reconnectLater(const char* why);

    std::string socketPath_;
    std::string configPath_;
    std::string notesPath_;
    int commandFd_ = -1;
    int eventFd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<QSocketNotifier> commandReader_;
    std::unique_ptr<QSocketNotifier> commandWriter_;
    QTimer answerTimer_;
    std::string outgoing_;
    std::string incoming_;
    std::deque<Request> queue_;
    std::string eventBuffer_;
    std::string instanceMarker_;
    std::shared_ptr<std::vector<Binding>> bindings_ = std::make_shared<std::vector<Binding>>();
    std::uint64_t nextToken_ = 1;
    int rebinding_ = 0;
    MechanismStatus status_;
    bool checking_ = false;
    bool versionKnown_ = false;
    bool subscribed_ = false;
    QTimer subscribeTimer_;
    QTimer connectTimer_;
    std::chrono::milliseconds connectDelay_{0}; // the last pause before connecting again; 0 while none failed
    // Registrations asked for before sway answered the questions at start.
    std::vector<std::uint64_t> waiting_;
};

} // namespace dorvo
