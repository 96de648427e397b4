#include "platform/linux/wayland/SwayHotKeys.h"

#include "platform/linux/qt/Logging.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace dorvo {

namespace {

// The i3-ipc framing: the magic, the payload's length and the message type (both in the host's byte order).
constexpr std::string_view kMagic = "i3-ipc";
constexpr std::size_t kHeaderSize = kMagic.size() + 2 * sizeof(std::uint32_t);
// No answer of sway comes near this; a longer one is a broken stream.
constexpr std::uint32_t kMaxPayload = 64u << 20;

constexpr std::uint32_t kRunCommand = 0;
constexpr std::uint32_t kSubscribe = 2;
constexpr std::uint32_t kGetVersion = 7;
constexpr std::uint32_t kGetConfig = 9;
constexpr std::uint32_t kEventBit = 0x80000000u;
constexpr std::uint32_t kWorkspaceEvent = kEventBit | 0;
constexpr std::uint32_t kBindingEvent = kEventBit | 5;

// How long a command may wait for sway's answer before the connection counts as broken.
constexpr std::chrono::milliseconds kAnswerTimeout{3000};

std::string frame(std::uint32_t type, std::string_view payload) {
    std::string bytes(kMagic);
    auto length = static_cast<std::uint32_t>(payload.size());
    bytes.append(reinterpret_cast<const char*>(&length), sizeof length);
    bytes.append(reinterpret_cast<const char*>(&type), sizeof type);
    bytes.append(payload);
    return bytes;
}

enum class Parsed { Incomplete, Frame, Broken };

// Takes one whole message off the front of `buffer`.
Parsed takeFrame(std::string& buffer, std::uint32_t& type, std::string& payload) {
    if (buffer.size() < kHeaderSize) {
        return buffer.compare(0, std::min(buffer.size(), kMagic.size()), kMagic, 0,
                              std::min(buffer.size(), kMagic.size())) == 0
                   ? Parsed::Incomplete
                   : Parsed::Broken;
    }
    if (buffer.compare(0, kMagic.size(), kMagic) != 0) {
        return Parsed::Broken;
    }
    std::uint32_t length = 0;
    std::memcpy(&length, buffer.data() + kMagic.size(), sizeof length);
    std::memcpy(&type, buffer.data() + kMagic.size() + sizeof length, sizeof type);
    if (length > kMaxPayload) {
        return Parsed::Broken;
    }
    if (buffer.size() < kHeaderSize + length) {
        return Parsed::Incomplete;
    }
    payload.assign(buffer, kHeaderSize, length);
    buffer.erase(0, kHeaderSize + length);
    return Parsed::Frame;
}

// A non-blocking connection to the Unix socket at `path`; -1 with `error` set when it fails.
int connectTo(const std::string& path, int& error) {
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) {
        error = ENAMETOOLONG;
        return -1;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS &&
        errno != EAGAIN) {
        error = errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

// Waits for `events` on `fd` until `deadline`; false on timeout or error.
bool waitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd entry{fd, events, 0};
        int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready > 0) {
            return (entry.revents & events) != 0 || (entry.revents & (POLLHUP | POLLERR)) == 0;
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
}

// Sends `message` and reads until one whole message is in `buffer` (taken off it into `type`/`payload`).
bool exchange(int fd, const std::string& message, std::string& buffer, std::uint32_t& type, std::string& payload) {
    auto deadline = std::chrono::steady_clock::now() + kAnswerTimeout;
    std::size_t sent = 0;
    while (sent < message.size()) {
        ssize_t n = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(fd, POLLOUT, deadline)) {
                return false;
            }
        } else {
            return false;
        }
    }
    for (;;) {
        switch (takeFrame(buffer, type, payload)) {
        case Parsed::Frame:
            return true;
        case Parsed::Broken:
            return false;
        case Parsed::Incomplete:
            break;
        }
        char chunk[4096];
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            buffer.append(chunk, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(fd, POLLIN, deadline)) {
                return false;
            }
        } else {
            return false;
        }
    }
}

QJsonDocument parseJson(const std::string& payload) {
    return QJsonDocument::fromJson(QByteArray::fromRawData(payload.data(), static_cast<qsizetype>(payload.size())));
}

std::string lower(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

std::vector<std::string> words(std::string_view line) {
    std::vector<std::string> result;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) {
            ++at;
        }
        std::size_t end = at;
        while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) {
            ++end;
        }
        if (end > at) {
            result.emplace_back(line.substr(at, end - at));
        }
        at = end;
    }
    return result;
}

// Whether sway's key names `keys` ("$mod+Shift+w", variables already resolved) name `combination`.
bool namesCombination(const std::string& keys, const HotKeyCombination& combination) {
    bool control = false;
    bool alt = false;
    bool shift = false;
    std::string key;
    std::size_t at = 0;
    while (at <= keys.size()) {
        std::size_t end = keys.find('+', at);
        if (end == std::string::npos) {
            end = keys.size();
        }
        std::string part = lower(std::string_view(keys).substr(at, end - at));
        if (part == "ctrl" || part == "control") {
            control = true;
        } else if (part == "alt" || part == "mod1") {
            alt = true;
        } else if (part == "shift") {
            shift = true;
        } else if (key.empty()) {
            key = part;
        } else {
            // Another modifier (Mod4, Caps...) or a second key: not this combination.
            return false;
        }
        at = end + 1;
    }
    const char* wanted = combination.key == HotKeyCombination::Key::W ? "w" : "space";
    return key == wanted && control == combination.control && alt == combination.alt && shift == combination.shift;
}

} // namespace

std::string swayKeys(const HotKeyCombination& combination) {
    std::string keys;
    if (combination.control) {
        keys += "Ctrl+";
    }
    if (combination.alt) {
        keys += "Mod1+";
    }
    if (combination.shift) {
        keys += "Shift+";
    }
    keys += combination.key == HotKeyCombination::Key::W ? "w" : "space";
    return keys;
}

bool swayConfigBinds(std::string_view config, const HotKeyCombination& combination) {
    // `set $name value` variables, longest names first so that $mod does not eat into $modifier.
    std::map<std::string, std::string, std::greater<>> variables;
    auto resolve = [&variables](std::string keys) {
        for (const auto& [name, value] : variables) {
            for (std::size_t at = keys.find(name); at != std::string::npos; at = keys.find(name, at + value.size())) {
                keys.replace(at, name.size(), value);
            }
        }
        return keys;
    };
    auto keysAfterFlags = [](const std::vector<std::string>& line, std::size_t from) -> std::string {
        for (std::size_t i = from; i < line.size(); ++i) {
            if (!line[i].starts_with("--")) {
                return line[i];
            }
        }
        return {};
    };

    // The blocks the current line is inside ("mode", "bindsym", "input"...).
    std::vector<std::string> blocks;
    std::size_t at = 0;
    while (at <= config.size()) {
        std::size_t end = config.find('\n', at);
        if (end == std::string_view::npos) {
            end = config.size();
        }
        std::vector<std::string> line = words(config.substr(at, end - at));
        at = end + 1;
        if (line.empty() || line.front().starts_with("#")) {
            continue;
        }
        if (line.front() == "}") {
            if (!blocks.empty()) {
                blocks.pop_back();
            }
            continue;
        }
        const bool opens = line.back() == "{";
        if (blocks.empty() && line.front() == "set" && line.size() >= 3 && line[1].starts_with("$")) {
            variables[line[1]] = line[2];
        } else if (blocks.empty() && line.front() == "bindsym" && !opens) {
            if (namesCombination(resolve(keysAfterFlags(line, 1)), combination)) {
                return true;
            }
        } else if (blocks.size() == 1 && blocks.front() == "bindsym") {
            if (namesCombination(resolve(keysAfterFlags(line, 0)), combination)) {
                return true;
            }
        }
        if (opens) {
            blocks.push_back(line.front());
        }
    }
    return false;
}

SwayHotKeys::SwayHotKeys(std::optional<std::string> socketPath) {
    if (socketPath) {
        socketPath_ = std::move(*socketPath);
    } else if (const char* fromEnvironment = std::getenv("SWAYSOCK")) {
        socketPath_ = fromEnvironment;
    }
    if (socketPath_.empty()) {
        status_ = MechanismStatus::unavailable(kMechanism, "SWAYSOCK is not set: the compositor is not sway.");
        return;
    }
    int error = 0;
    commandFd_ = connectTo(socketPath_, error);
    if (commandFd_ < 0) {
        status_ = MechanismStatus::unavailable(kMechanism, "sway's IPC socket " + socketPath_ +
                                                               " does not answer: " + std::strerror(error) + ".");
        return;
    }
    std::optional<Reply> version = request(kGetVersion, {});
    if (!version || !parseJson(version->payload).object().contains("major")) {
        status_ = MechanismStatus::unavailable(kMechanism, "sway's IPC socket " + socketPath_ +
                                                               " gave no version: it is not sway's.");
        return;
    }

    // The events come on a connection of their own, so that a command's answer is never mixed with them.
    eventFd_ = connectTo(socketPath_, error);
    std::uint32_t type = 0;
    std::string payload;
    if (eventFd_ < 0 ||
        !exchange(eventFd_, frame(kSubscribe, R"(["binding","workspace"])"), eventBuffer_, type, payload) ||
        type != kSubscribe || !parseJson(payload).object().value("success").toBool()) {
        closeEvents();
        status_ = MechanismStatus::unavailable(kMechanism, "sway does not send its key binding events.");
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(eventFd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });

    char marker[32];
    std::snprintf(marker, sizeof marker, "dorvo-hotkey-%016llx",
                  static_cast<unsigned long long>(QRandomGenerator::system()->generate64()));
    instanceMarker_ = marker;
    status_ = MechanismStatus::availableThrough(kMechanism);
    // Whatever the events already read hold is handled on the event loop.
    if (!eventBuffer_.empty()) {
        QMetaObject::invokeMethod(
            this, [this] { readEvents(); }, Qt::QueuedConnection);
    }
}

SwayHotKeys::~SwayHotKeys() {
    // Runtime bindings outlive the connection: each is removed, or the key would do nothing until a reload.
    for (Binding& binding : *bindings_) {
        unbind(binding);
    }
    bindings_->clear();
    closeEvents();
    if (commandFd_ >= 0) {
        ::close(commandFd_);
    }
}

std::optional<SwayHotKeys::Reply> SwayHotKeys::request(std::uint32_t type, std::string_view payload) {
    if (commandFd_ < 0) {
        return std::nullopt;
    }
    std::string buffer;
    Reply reply;
    if (!exchange(commandFd_, frame(type, payload), buffer, reply.type, reply.payload) || reply.type != type ||
        !buffer.empty()) {
        // A command socket out of step cannot be trusted with the next answer.
        qCWarning(lcWayland, "sway's IPC socket did not answer; its hot keys are not used any more");
        ::close(commandFd_);
        commandFd_ = -1;
        return std::nullopt;
    }
    return reply;
}

bool SwayHotKeys::run(const std::string& command) {
    std::optional<Reply> reply = request(kRunCommand, command);
    if (!reply) {
        return false;
    }
    QJsonArray results = parseJson(reply->payload).array();
    bool success = !results.isEmpty();
    for (const auto& result : results) {
        QJsonObject answer = result.toObject();
        if (!answer.value("success").toBool()) {
            success = false;
            qCDebug(lcWayland, "sway refused \"%s\": %s", command.c_str(),
                    qUtf8Printable(answer.value("error").toString()));
        }
    }
    return success;
}

bool SwayHotKeys::bind(Binding& binding) {
    std::optional<Reply> config = request(kGetConfig, {});
    if (!config) {
        return false;
    }
    QByteArray text = parseJson(config->payload).object().value("config").toString().toUtf8();
    if (swayConfigBinds(std::string_view(text.constData(), static_cast<std::size_t>(text.size())),
                        binding.combination)) {
        qCDebug(lcWayland, "sway's configuration binds %s itself: the hot key is not taken from it",
                swayKeys(binding.combination).c_str());
        return false;
    }
    return run("bindsym --no-repeat " + swayKeys(binding.combination) + " nop " + binding.marker);
}

void SwayHotKeys::unbind(Binding& binding) {
    if (binding.bound) {
        run("unbindsym " + swayKeys(binding.combination));
        binding.bound = false;
    }
}

std::unique_ptr<Subscription> SwayHotKeys::installHandler(std::function<void()> handler) {
    QMetaObject::Connection link = connect(this, &SwayHotKeys::pressed, this, std::move(handler));
    return std::make_unique<CallbackSubscription>([link] { QObject::disconnect(link); });
}

std::unique_ptr<Subscription> SwayHotKeys::registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                          std::uint32_t /*signature*/, std::uint32_t /*id*/) {
    std::optional<HotKeyCombination> combination = HotKeyCombination::from(keyCode, modifiers);
    if (!status_.available || !combination) {
        return nullptr;
    }
    bool held = std::any_of(bindings_->begin(), bindings_->end(),
                            [&](const Binding& other) { return other.combination == *combination; });
    if (held) {
        return nullptr;
    }
    Binding binding{*combination, instanceMarker_ + "-" + std::to_string(nextToken_), nextToken_, false};
    ++nextToken_;
    if (!bind(binding)) {
        return nullptr;
    }
    binding.bound = true;
    qCDebug(lcWayland, "the hot key %s is bound in sway", swayKeys(binding.combination).c_str());
    bindings_->push_back(binding);
    std::weak_ptr<std::vector<Binding>> weakBindings = bindings_;
    return std::make_unique<CallbackSubscription>([this, weakBindings, token = binding.token] {
        auto bindings = weakBindings.lock();
        if (!bindings) {
            return;
        }
        auto found =
            std::find_if(bindings->begin(), bindings->end(), [&](const Binding& each) { return each.token == token; });
        if (found != bindings->end()) {
            unbind(*found);
            bindings->erase(found);
        }
    });
}

void SwayHotKeys::readEvents() {
    if (eventFd_ < 0) {
        return;
    }
    for (;;) {
        char chunk[4096];
        ssize_t n = ::recv(eventFd_, chunk, sizeof chunk, 0);
        if (n > 0) {
            eventBuffer_.append(chunk, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        }
        // sway went away: its bindings went with it.
        qCDebug(lcWayland, "sway closed its IPC connection");
        closeEvents();
        status_ = MechanismStatus::unavailable(kMechanism, "sway closed its IPC connection.");
        return;
    }
    std::uint32_t type = 0;
    std::string payload;
    for (;;) {
        Parsed parsed = takeFrame(eventBuffer_, type, payload);
        if (parsed == Parsed::Incomplete) {
            return;
        }
        if (parsed == Parsed::Broken) {
            qCWarning(lcWayland, "sway's IPC events could not be read; its hot keys are not heard any more");
            closeEvents();
            return;
        }
        handleEvent(type, payload);
        if (eventFd_ < 0) {
            return;
        }
    }
}

void SwayHotKeys::handleEvent(std::uint32_t type, const std::string& payload) {
    QJsonObject event = parseJson(payload).object();
    if (type == kWorkspaceEvent && event.value("change").toString() == "reload") {
        // The reload replaced the configuration and with it every runtime binding.
        for (Binding& binding : *bindings_) {
            binding.bound = bind(binding);
            if (!binding.bound) {
                qCWarning(lcWayland, "after sway's reload the hot key %s could not be bound again",
                          swayKeys(binding.combination).c_str());
            }
        }
        emit bindingsRestored();
        return;
    }
    if (type != kBindingEvent || event.value("change").toString() != "run") {
        return;
    }
    QString command = event.value("binding").toObject().value("command").toString().trimmed();
    bool ours = std::any_of(bindings_->begin(), bindings_->end(), [&](const Binding& binding) {
        return binding.bound && command == QString::fromStdString("nop " + binding.marker);
    });
    if (ours) {
        emit pressed();
    }
}

void SwayHotKeys::closeEvents() {
    notifier_.reset();
    if (eventFd_ >= 0) {
        ::close(eventFd_);
        eventFd_ = -1;
    }
}

} // namespace dorvo
