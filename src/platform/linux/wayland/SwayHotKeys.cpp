// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/wayland/SwayHotKeys.h"

#include "platform/linux/qt/Logging.h"
#include "platform/linux/wayland/SwayConfigBindings.h"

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
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace dorvo {

namespace {

// The i3-ipc framing: the magic, the payload's length and the message type (both in the host's byte order).
constexpr std::string_view kMagic = "i3-ipc";
// 6 bytes of magic and two numbers of 4 bytes: 14. A request without a payload, such as the one
// for the version, is exactly this long.
constexpr std::size_t kHeaderSize = kMagic.size() + 2 * sizeof(std::uint32_t);
// No answer of sway comes near this; a longer one is a broken stream.
constexpr std::uint32_t kMaxPayload = 64u << 20;

// A reply carries the type of its request, which readCommandAnswers() uses to check that answers
// and requests are still in step.
constexpr std::uint32_t kRunCommand = 0;
constexpr std::uint32_t kSubscribe = 2;
constexpr std::uint32_t kGetVersion = 7;
constexpr std::uint32_t kGetConfig = 9;
// Events have the top bit set and so cannot be mistaken for a reply: the binding event is
// 0x80000005.
constexpr std::uint32_t kEventBit = 0x80000000u;
constexpr std::uint32_t kWorkspaceEvent = kEventBit | 0;
constexpr std::uint32_t kBindingEvent = kEventBit | 5;

// How long a command may wait for sway's answer before the connection counts as broken.
constexpr std::chrono::milliseconds kAnswerTimeout{3000};
// The pauses before connecting again while sway has not answered the questions at start: the first, and the longest
// they double up to.
constexpr std::chrono::milliseconds kFirstReconnectDelay{50};
// Doubling from 50 gives 100, 200, 400, 800 and 1600 ms, then stays at 2000.
constexpr std::chrono::milliseconds kLongestReconnectDelay{2000};
// The longest wait at destruction for sway's answers to the removal of the bindings.
constexpr std::chrono::milliseconds kQuitWait{250};

// The length counts the payload alone, not the header: a payload of 3 bytes makes a frame of 17.
std::string frame(std::uint32_t type, std::string_view payload) {
    std::string bytes(kMagic);
    auto length = static_cast<std::uint32_t>(payload.size());
    bytes.append(reinterpret_cast<const char*>(&length), sizeof length);
    bytes.append(reinterpret_cast<const char*>(&type), sizeof type);
    bytes.append(payload);
    return bytes;
}

// Incomplete asks for more bytes and leaves the buffer as it is. After Broken there is no way to
// find the next message's start, so the connection has to be given up.
enum class Parsed { Incomplete, Frame, Broken };

// Takes one whole message off the front of `buffer`.
Parsed takeFrame(std::string& buffer, std::uint32_t& type, std::string& payload) {
    // Even a few bytes can rule the stream out: "i3" may still become the magic, while "HT" is
    // broken at once, without waiting for a full header. An empty buffer is merely incomplete.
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
    // Checked before waiting for the payload, so that an absurd length does not make the buffer
    // grow towards it.
    if (length > kMaxPayload) {
        return Parsed::Broken;
    }
    if (buffer.size() < kHeaderSize + length) {
        return Parsed::Incomplete;
    }
    payload.assign(buffer, kHeaderSize, length);
    // Only this message is removed; the bytes of a following one stay for the next call, so
    // callers loop until Incomplete.
    buffer.erase(0, kHeaderSize + length);
    return Parsed::Frame;
}

// A non-blocking connection to the Unix socket at `path`; -1 with `error` set when it fails.
int connectTo(const std::string& path, int& error) {
    sockaddr_un address{};
    // The path must leave room for a terminating zero, which the zeroed address supplies. A longer
    // one is reported instead of being cut to a different path.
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
    // On a Unix socket EAGAIN is no connection in progress: the listener's queue is full and nothing was connected.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
        error = errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

// Waits for `events` on `fd` until `deadline`; false on timeout or error.
bool waitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        // The time left is worked out anew in each round, so signals that interrupt poll do not
        // stretch the deadline. Less than a whole millisecond counts as over.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd entry{fd, events, 0};
        int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready > 0) {
            // A closed peer may still have left bytes to read, so a hang-up together with the
            // wanted event is a success; a hang-up or error alone is not.
            return (entry.revents & events) != 0 || (entry.revents & (POLLHUP | POLLERR)) == 0;
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
}

// Sends `message` and reads until one whole message is in `buffer` (taken off it into `type`/`payload`), until
// `deadline` at the latest.
bool exchange(int fd, const std::string& message, std::string& buffer, std::uint32_t& type, std::string& payload,
              std::chrono::steady_clock::time_point deadline) {
    // With an empty message nothing is sent and the call only reads the next reply, which is how
    // the destructor collects the rest of its answers.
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
    // The buffer is looked at before the socket, since one recv may have brought several replies.
    // Waiting first could time out on an answer that is already here.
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

// The payload is not copied, so it must stay unchanged while it is parsed. Text that is no JSON
// gives an empty document, whose object() and array() are empty, and the callers treat that as a
// refusal or as missing fields.
QJsonDocument parseJson(const std::string& payload) {
    return QJsonDocument::fromJson(QByteArray::fromRawData(payload.data(), static_cast<qsizetype>(payload.size())));
}

// One binding a run of Dorvo made in one sway, as noted in the file of notes: "SOCKET\tPID\tKEY\tMODS\tMARKER".
struct Note {
    // The socket names the sway the binding was made in, and the pid tells whether the run that
    // made it still lives.
    std::string socket;
    long pid = 0;
    // Key code and modifiers are kept in the form HotKeyCombination::from() takes, so that
    // clearLeftovers() can rebuild the combination.
    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;
    // Unlike the other fields it differs for each binding, so note() finds an entry by it.
    std::string marker;
};

// A file that is missing or cannot be opened gives no notes, and a line that does not have the
// expected form is skipped without giving up the others.
std::vector<Note> readNotes(const std::string& path) {
    std::vector<Note> notes;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        std::vector<std::string> fields;
        std::stringstream stream(line);
        std::string field;
        while (std::getline(stream, field, '\t')) {
            fields.push_back(field);
        }
        if (fields.size() != 5) {
            continue;
        }
        Note note;
        note.socket = fields[0];
        char* end = nullptr;
        note.pid = std::strtol(fields[1].c_str(), &end, 10);
        note.keyCode = static_cast<std::uint32_t>(std::strtoul(fields[2].c_str(), &end, 10));
        note.modifiers = static_cast<std::uint32_t>(std::strtoul(fields[3].c_str(), &end, 10));
        note.marker = fields[4];
        // A pid of zero or below must not get through: kill() would take it as a group of
        // processes, and gone() would answer for something else.
        if (note.pid > 0 && note.marker.starts_with("dorvo-hotkey-")) {
            notes.push_back(std::move(note));
        }
    }
    return notes;
}

// Replaces the file by `notes` (written aside, then renamed over it, owner-only); removes it when empty.
void writeNotes(const std::string& path, const std::vector<Note>& notes) {
    if (notes.empty()) {
        ::unlink(path.c_str());
        return;
    }
    std::string folder = path.substr(0, path.rfind('/'));
    ::mkdir(folder.c_str(), 0700);
    // The pid in the name keeps two running programs from writing the same temporary file. It lies
    // in the same folder, as rename cannot cross file systems.
    std::string aside = path + "." + std::to_string(::getpid());
    int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    std::string text;
    for (const Note& note : notes) {
        text += note.socket + "\t" + std::to_string(note.pid) + "\t" + std::to_string(note.keyCode) + "\t" +
                std::to_string(note.modifiers) + "\t" + note.marker + "\n";
    }
    bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    // After a short write or a failed rename the earlier notes stay as they were, and only the
    // temporary file goes.
    if (!written || ::rename(aside.c_str(), path.c_str()) != 0) {
        ::unlink(aside.c_str());
    }
}

// Whether the process `pid` is gone (a live process of another user, or a pid reused, counts as there).
bool gone(long pid) {
    // Signal 0 delivers nothing and only tests for the process. A failure for lack of permission
    // means that it exists, so ESRCH alone counts as gone.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

std::uint32_t keyCodeOf(const HotKeyCombination& combination) {
    return combination.key == HotKeyCombination::Key::W ? HotKeyCombination::kKeyCodeW
                                                        : HotKeyCombination::kKeyCodeSpace;
}

std::uint32_t modifiersOf(const HotKeyCombination& combination) {
    return (combination.control ? HotKeyCombination::kControlBit : 0) |
           (combination.alt ? HotKeyCombination::kOptionBit : 0) |
           (combination.shift ? HotKeyCombination::kShiftBit : 0);
}

} // namespace

// The modifiers come in a fixed order, so bindsym and the later unbindsym name the same keys in
// the same text: control, shift and W give "Ctrl+Shift+w". Alt is written as Mod1.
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

// Sets up the timers and starts the questions, without waiting for sway. A given socket path or
// notes path goes before the environment. Without a socket path it stops early with the status
// unavailable, and requestHotKey() then refuses every request.
SwayHotKeys::SwayHotKeys(std::optional<std::string> socketPath, std::optional<std::string> notes) {
    if (socketPath) {
        socketPath_ = std::move(*socketPath);
    } else if (const char* fromEnvironment = std::getenv("SWAYSOCK")) {
        socketPath_ = fromEnvironment;
    }
    if (notes) {
        notesPath_ = std::move(*notes);
    } else if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/') {
        // Only an absolute runtime folder is used. Otherwise the path stays empty, and note() and
        // clearLeftovers() work without a file of notes.
        notesPath_ = std::string(runtime) + "/dorvo/sway-hot-keys";
    }
    if (socketPath_.empty()) {
        status_ = MechanismStatus::unavailable(kMechanism, "SWAYSOCK is not set: the compositor is not sway.");
        return;
    }
    answerTimer_.setSingleShot(true);
    // A late answer at start leads to a new connection, since sway may only be busy; once the
    // checks are over it ends the use of the command connection.
    connect(&answerTimer_, &QTimer::timeout, this, [this] {
        if (checking_) {
            reconnectLater("did not answer the questions at start in time");
            return;
        }
        breakCommands("did not answer in time");
    });
    subscribeTimer_.setSingleShot(true);
    connect(&subscribeTimer_, &QTimer::timeout, this,
            [this] { reconnectLater("did not answer the subscription to its events in time"); });
    connectTimer_.setSingleShot(true);
    connect(&connectTimer_, &QTimer::timeout, this, [this] { openConnections(); });

    // 13 characters of prefix, 16 hexadecimal digits and the terminating zero make 30 bytes. The
    // random part keeps this run from taking another run's key presses for its own, and
    // readNotes() relies on the prefix.
    char marker[32];
    std::snprintf(marker, sizeof marker, "dorvo-hotkey-%016llx",
                  static_cast<unsigned long long>(QRandomGenerator::system()->generate64()));
    instanceMarker_ = marker;

    // Whether this is sway, and whether it sends its binding events, come from its answers on the event loop.
    // Until then the hot key counts as there, and a registration waits for them.
    status_ = MechanismStatus::availableThrough(kMechanism);
    checking_ = true;
    openConnections();
}

// Opens both connections, or neither, and sends the two opening questions: the version on one, the
// subscription to events on the other. The answers may come in either order, and finishChecks()
// waits for both. reconnectLater() brings control back here through connectTimer_.
void SwayHotKeys::openConnections() {
    int error = 0;
    commandFd_ = connectTo(socketPath_, error);
    // The events come on a connection of their own, so that a command's answer is never mixed with them.
    if (commandFd_ >= 0) {
        eventFd_ = connectTo(socketPath_, error);
        // One connection without the other is of no use: keys could be bound but not heard.
        if (eventFd_ < 0) {
            ::close(commandFd_);
            commandFd_ = -1;
        }
    }
    if (commandFd_ < 0) {
        if (error == EAGAIN) {
            // The socket's queue of connections sway has yet to accept is full: sway is there but busy (or
            // stopped). Nothing was connected; it is tried again.
            reconnectLater("has no room for another connection now");
            return;
        }
        checkFailed("sway's IPC socket " + socketPath_ + " does not answer: " + std::strerror(error) + ".");
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(eventFd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
    commandReader_ = std::make_unique<QSocketNotifier>(commandFd_, QSocketNotifier::Read);
    connect(commandReader_.get(), &QSocketNotifier::activated, this, [this] { readCommandAnswers(); });
    commandWriter_ = std::make_unique<QSocketNotifier>(commandFd_, QSocketNotifier::Write);
    // An idle socket is nearly always writable and would wake the event loop without pause, so
    // writeCommands() turns this on only while bytes are left over.
    commandWriter_->setEnabled(false);
    connect(commandWriter_.get(), &QSocketNotifier::activated, this, [this] { writeCommands(); });

    send(kGetVersion, {}, [this](std::optional<Reply> reply) {
        QJsonObject version;
        if (reply && reply->type == kGetVersion) {
            version = parseJson(reply->payload).object();
        }
        // Any program may listen on the path; a reply without a major version, or no reply because
        // the connection broke, settles that this is not sway.
        if (!version.contains("major")) {
            checkFailed("sway's IPC socket " + socketPath_ + " gave no version: it is not sway's.");
            return;
        }
        // Includes in the configuration are resolved against the file sway loaded, so
        // configBinds() needs this path; it is known before the first registration starts.
        configPath_ = version.value("loaded_config_file_name").toString().toStdString();
        versionKnown_ = true;
        finishChecks();
    });
    // A frame this small fits a new connection's empty buffer: it goes out at once or not at all.
    const std::string subscribe = frame(kSubscribe, R"(["binding","workspace"])");
    if (::send(eventFd_, subscribe.data(), subscribe.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(subscribe.size())) {
        // Queued, so that the failure is reported from the event loop after this function has
        // returned.
        QMetaObject::invokeMethod(
            this, [this] { checkFailed("sway does not send its key binding events."); }, Qt::QueuedConnection);
        return;
    }
    subscribeTimer_.start(kAnswerTimeout);
}

// Closes the command connection but leaves queue_ alone: breakCommands() still has to answer the
// open requests, while closeConnections() drops them.
void SwayHotKeys::closeCommands() {
    // This may run inside a notifier's own signal: the notifiers go once it has returned.
    for (auto* notifier : {&commandReader_, &commandWriter_}) {
        if (*notifier) {
            (*notifier)->setEnabled(false);
            notifier->release()->deleteLater();
        }
    }
    if (commandFd_ >= 0) {
        ::close(commandFd_);
        commandFd_ = -1;
    }
    // Half a message in either direction belongs to the old connection and would put a new one out
    // of step from the first byte.
    outgoing_.clear();
    incoming_.clear();
}

void SwayHotKeys::closeConnections() {
    subscribeTimer_.stop();
    answerTimer_.stop();
    closeEvents();
    closeCommands();
    // Only the questions at start can be open here: they are asked again on the next connection.
    queue_.clear();
}

// Starts the questions over on fresh connections. It acts only while the checks run; later the
// connections may carry bindings, and a new one would not replace them. The registrations in
// waiting_ are kept and go ahead once sway answers.
void SwayHotKeys::reconnectLater(const char* why) {
    if (!checking_) {
        return;
    }
    closeConnections();
    // Both answers are asked for again: one that came over the old connection does not count for
    // the new.
    versionKnown_ = false;
    subscribed_ = false;
    connectDelay_ =
        connectDelay_.count() == 0 ? kFirstReconnectDelay : std::min(connectDelay_ * 2, kLongestReconnectDelay);
    qCDebug(lcWayland, "sway's IPC socket %s %s; connecting again in %lld ms", socketPath_.c_str(), why,
            static_cast<long long>(connectDelay_.count()));
    connectTimer_.start(connectDelay_);
}

// Called after each of the two answers; the first call returns here, the second goes on. From then
// on registrations are sent at once instead of being put into waiting_.
void SwayHotKeys::finishChecks() {
    if (!checking_ || !versionKnown_ || !subscribed_) {
        return;
    }
    checking_ = false;
    connectDelay_ = std::chrono::milliseconds(0);
    qCDebug(lcWayland, "sway answers on %s and sends its binding events", socketPath_.c_str());
    // Must come before the waiting registrations. If an earlier run left Ctrl+w bound and it is
    // now requested again, the configuration is asked for twice, the leftover's question first.
    // Its answer queues the unbindsym, the next one the bindsym. In the other order the removal
    // would take away the new binding.
    clearLeftovers();
    std::vector<std::uint64_t> waiting;
    // Taken out first, because start() can end in a caller's verdict, which may come back into
    // this object while the loop runs. A token whose binding has gone meanwhile is simply not
    // found.
    waiting.swap(waiting_);
    for (std::uint64_t token : waiting) {
        start(token);
    }
    emit answersChanged();
}

// Ends the checks for good: no new connection is tried after this. Clearing checking_ first makes
// any later failure report, such as the queued one from openConnections(), do nothing.
void SwayHotKeys::checkFailed(const std::string& why) {
    if (!checking_) {
        return;
    }
    checking_ = false;
    connectTimer_.stop();
    status_ = MechanismStatus::unavailable(kMechanism, why);
    qCDebug(lcWayland, "%s", why.c_str());
    // Nothing but the questions at start was sent: they are dropped with the connections.
    closeConnections();
    // Waiting registrations are dropped without a verdict: the change tells why there is no key.
    waiting_.clear();
    // Subscriptions already handed out look their token up, find nothing and do nothing.
    bindings_->clear();
    emit answersChanged();
}

SwayHotKeys::~SwayHotKeys() {
    // Runtime bindings outlive the connection: each is removed, or the key would do nothing until a reload. sway
    // drops what a closed connection sent without running it, so the connection stays open until sway has
    // answered, kQuitWait at most (sway answers within a millisecond or two). A binding sway did not answer
    // for keeps its note, and the next run removes it.
    std::vector<Binding> held;
    for (const Binding& binding : *bindings_) {
        // A registration still waiting for the questions at start was never sent: there is nothing to undo.
        if (std::find(waiting_.begin(), waiting_.end(), binding.token) != waiting_.end()) {
            continue;
        }
        // Not only confirmed bindings are undone. With a verdict still due, or withdrawn before
        // sway answered, the bindsym may already be on its way.
        if (binding.bound || binding.verdict || binding.withdrawn) {
            held.push_back(binding);
        }
    }
    bindings_->clear();
    if (commandFd_ >= 0 && !held.empty()) {
        // Replies to earlier requests come before those to the removals and have to be read past.
        // With 2 owed and 1 held, the first exchange takes one reply and the loop the other two.
        // The callbacks are dropped, as they must not run on an object being destroyed.
        std::size_t owed = queue_.size();
        queue_.clear();
        // Starts with what is still unsent, which may be the rest of a half-sent frame; a new
        // frame put before it would garble the stream.
        std::string message = outgoing_;
        for (const Binding& binding : held) {
            message += frame(kRunCommand, "unbindsym " + swayKeys(binding.combination));
        }
        // Likewise the part of a reply that has already arrived is kept, so that reading goes on
        // at the right byte.
        std::string buffer = incoming_;
        std::uint32_t type = 0;
        std::string payload;
        const auto deadline = std::chrono::steady_clock::now() + kQuitWait;
        bool answered = exchange(commandFd_, message, buffer, type, payload, deadline);
        for (std::size_t i = 1; answered && i < owed + held.size(); ++i) {
            answered = exchange(commandFd_, {}, buffer, type, payload, deadline);
        }
        if (!answered) {
            qCDebug(lcWayland,
                    "sway did not answer the removal of Dorvo's bindings within %lld ms; the next run "
                    "removes them",
                    static_cast<long long>(kQuitWait.count()));
        }
        // The notes go only when every reply has come. Otherwise they stay for clearLeftovers() in
        // a later run.
        if (answered) {
            for (const Binding& binding : held) {
                note(binding, false);
            }
        }
    }
    commandReader_.reset();
    commandWriter_.reset();
    closeEvents();
    if (commandFd_ >= 0) {
        ::close(commandFd_);
    }
}

// Queues a request and tries to write it at once. Requests are answered in the order sent.
// `answer` gets the reply, or nothing when the connection is gone; if the write below finds it
// broken, `answer` runs before this function returns.
void SwayHotKeys::send(std::uint32_t type, std::string_view payload, std::function<void(std::optional<Reply>)> answer) {
    if (commandFd_ < 0) {
        // Answered from the event loop, as a reply would be.
        QMetaObject::invokeMethod(
            this, [answer = std::move(answer)] { answer(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    outgoing_ += frame(type, payload);
    queue_.push_back(Request{type, std::move(answer)});
    // The timer watches the oldest open request, so a new one must not push its deadline back.
    // readCommandAnswers() restarts it for the next in line.
    if (!answerTimer_.isActive()) {
        answerTimer_.start(kAnswerTimeout);
    }
    writeCommands();
}

// Sends as much as the socket takes and leaves the rest in outgoing_. The write notifier calls
// this again when there is room.
void SwayHotKeys::writeCommands() {
    while (!outgoing_.empty() && commandFd_ >= 0) {
        ssize_t n = ::send(commandFd_, outgoing_.data(), outgoing_.size(), MSG_NOSIGNAL);
        if (n > 0) {
            outgoing_.erase(0, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            breakCommands("closed the connection");
            return;
        }
    }
    // Enabled only while bytes remain; when the last are gone it is switched off again.
    if (commandWriter_) {
        commandWriter_->setEnabled(!outgoing_.empty());
    }
}

// First empties the socket into incoming_, then hands out each whole reply. A part of a reply
// stays in the buffer until more arrives.
void SwayHotKeys::readCommandAnswers() {
    for (;;) {
        char chunk[4096];
        ssize_t n = ::recv(commandFd_, chunk, sizeof chunk, 0);
        if (n > 0) {
            incoming_.append(chunk, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        }
        breakCommands("closed the connection");
        return;
    }
    for (;;) {
        Reply reply;
        Parsed parsed = takeFrame(incoming_, reply.type, reply.payload);
        if (parsed == Parsed::Incomplete) {
            return;
        }
        // Replies carry no number of their own: the order is the only link to a request, and the
        // type is the check on it. A reply that nobody asked for counts as out of step too.
        if (parsed == Parsed::Broken || queue_.empty() || queue_.front().type != reply.type) {
            // A command socket out of step cannot be trusted with the next answer.
            breakCommands("answered out of step");
            return;
        }
        // Taken off the queue before the callback runs, since the callback may send further
        // requests or break the connection, which changes the queue.
        Request request = std::move(queue_.front());
        queue_.pop_front();
        if (queue_.empty()) {
            answerTimer_.stop();
        } else {
            answerTimer_.start(kAnswerTimeout);
        }
        request.answer(std::move(reply));
        // The callback may have closed the connection, and the buffer and the queue were emptied
        // with it.
        if (commandFd_ < 0) {
            return;
        }
    }
}

// Gives the command connection up without trying again. Each open request is answered with
// nothing, so a pending registration still gets its verdict (false); during the checks it is the
// version question that fails and leads to checkFailed().
void SwayHotKeys::breakCommands(const char* why) {
    qCWarning(lcWayland, "sway's IPC socket %s; its hot keys are not used any more", why);
    answerTimer_.stop();
    closeCommands();
    std::deque<Request> failed;
    // The queue is emptied first and the descriptor is already closed, so a callback that sends
    // again gets its own failure from the event loop and does not lengthen this list.
    failed.swap(queue_);
    for (Request& request : failed) {
        request.answer(std::nullopt);
    }
}

// Runs a sway command and reports whether all of it succeeded. sway answers with a list, one
// result for each command in the text.
void SwayHotKeys::run(const std::string& command, std::function<void(bool)> done) {
    send(kRunCommand, command, [command, done = std::move(done)](std::optional<Reply> reply) {
        if (!reply) {
            done(false);
            return;
        }
        QJsonArray results = parseJson(reply->payload).array();
        // An empty list, which a reply that cannot be parsed also gives, counts as failure.
        bool success = !results.isEmpty();
        for (const auto& result : results) {
            QJsonObject answer = result.toObject();
            if (!answer.value("success").toBool()) {
                success = false;
                qCDebug(lcWayland, "sway refused \"%s\": %s", command.c_str(),
                        qUtf8Printable(answer.value("error").toString()));
            }
        }
        done(success);
    });
}

// Asks sway for the text it has loaded rather than reading the main file, which may have changed
// on disk since. The included files are read from disk.
void SwayHotKeys::configBinds(const HotKeyCombination& combination, std::function<void(bool)> done) {
    send(kGetConfig, {}, [this, combination, done = std::move(done)](std::optional<Reply> reply) {
        if (!reply) {
            // Without the configuration the combination counts as taken: better no hot key than
            // one that replaces the user's own.
            done(true);
            return;
        }
        QByteArray text = parseJson(reply->payload).object().value("config").toString().toUtf8();
        SwayConfigBindings config(std::string_view(text.constData(), static_cast<std::size_t>(text.size())),
                                  configPath_);
        if (!config.unreadable().empty()) {
            qCDebug(lcWayland, "sway's configuration is not wholly known (%s): no key is taken from it",
                    config.unreadable().c_str());
        }
        done(config.binds(combination));
    });
}

// The pointer leads into a vector and lasts only until an entry is added or removed. Callbacks
// therefore carry the token and look the binding up again.
SwayHotKeys::Binding* SwayHotKeys::find(std::uint64_t token) {
    auto found = std::find_if(bindings_->begin(), bindings_->end(),
                              [token](const Binding& each) { return each.token == token; });
    return found == bindings_->end() ? nullptr : &*found;
}

// Two round trips: the configuration is checked for the combination, then the key is bound. After
// each answer the binding may have gone or been withdrawn, so it is found anew. `done` gets true
// only for a binding that stands. Used for new registrations and again after a reload.
void SwayHotKeys::bind(std::uint64_t token, std::function<void(bool)> done) {
    Binding* binding = find(token);
    if (binding == nullptr) {
        done(false);
        return;
    }
    configBinds(binding->combination, [this, token, done = std::move(done)](bool taken) {
        Binding* binding = find(token);
        if (binding == nullptr || binding->withdrawn) {
            if (binding != nullptr) {
                // The difference of the two pointers is the entry's index, which gives the
                // iterator to erase.
                bindings_->erase(bindings_->begin() + (binding - bindings_->data()));
            }
            done(false);
            return;
        }
        if (taken) {
            qCDebug(lcWayland, "sway's configuration binds %s itself: the hot key is not taken from it",
                    swayKeys(binding->combination).c_str());
            done(false);
            return;
        }
        // `nop` does nothing in sway, but its text comes back in the binding event, and
        // handleEvent() knows the press by the marker in it. With --no-repeat a key held down
        // gives one event instead of a stream.
        run("bindsym --no-repeat " + swayKeys(binding->combination) + " nop " + binding->marker,
            [this, token, done](bool made) {
                Binding* binding = find(token);
                if (binding == nullptr) {
                    done(false);
                    return;
                }
                // Recorded and noted before the withdrawal is looked at: unbind() acts only on a
                // binding marked as bound, and the note covers a run that ends before the removal
                // is confirmed.
                if (made) {
                    binding->bound = true;
                    note(*binding, true);
                }
                if (binding->withdrawn) {
                    unbind(*binding);
                    bindings_->erase(bindings_->begin() + (binding - bindings_->data()));
                    done(false);
                    return;
                }
                done(made);
            });
    });
}

// Does nothing for a binding that is not bound, such as one sway refused. The mark is cleared at
// once, so that a second call sends nothing.
void SwayHotKeys::unbind(Binding& binding) {
    if (binding.bound) {
        binding.bound = false;
        // A copy, because callers erase the entry before sway answers. The note goes only after a
        // confirmed removal; if sway refuses, it stays for a later run.
        Binding gone = binding;
        run("unbindsym " + swayKeys(binding.combination), [this, gone](bool removed) {
            if (removed) {
                note(gone, false);
            }
        });
    }
}

// The handler stays connected for as long as the returned subscription is held. Several can be
// installed, and each is called for any of this object's hot keys, since the signal does not say
// which was pressed.
std::unique_ptr<Subscription> SwayHotKeys::installHandler(std::function<void()> handler) {
    QMetaObject::Connection link = connect(this, &SwayHotKeys::pressed, this, std::move(handler));
    return std::make_unique<CallbackSubscription>([link] { QObject::disconnect(link); });
}

// Always null: whether sway takes a binding is known only when its answer comes, and
// requestHotKey() delivers that through its verdict.
std::unique_ptr<Subscription> SwayHotKeys::registerHotKey(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {
    return nullptr;
}

std::unique_ptr<Subscription> SwayHotKeys::requestHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                         std::uint32_t /*signature*/, std::uint32_t /*id*/,
                                                         std::function<void(bool)> verdict) {
    std::optional<HotKeyCombination> combination = HotKeyCombination::from(keyCode, modifiers);
    // The list also holds bindings that still wait for sway, withdrawn ones included. A
    // combination that was withdrawn while pending can be requested again only after sway has
    // answered for it.
    bool held = combination && std::any_of(bindings_->begin(), bindings_->end(),
                                           [&](const Binding& other) { return other.combination == *combination; });
    // While the questions at start wait, there may be no connection yet: the registration waits for it.
    if (!status_.available || (commandFd_ < 0 && !checking_) || !combination || held) {
        verdict(false);
        return nullptr;
    }
    const std::uint64_t token = nextToken_++;
    // Entered before start(), which finds the binding by its token. The marker ends in the token,
    // so two hot keys of the same run have different ones.
    bindings_->push_back(
        Binding{*combination, instanceMarker_ + "-" + std::to_string(token), token, false, std::move(verdict)});
    if (checking_) {
        waiting_.push_back(token);
    } else {
        start(token);
    }
    // The subscription may outlive this object. The list is shared so that the weak pointer can
    // tell: when it no longer locks, `this` must not be touched.
    std::weak_ptr<std::vector<Binding>> weakBindings = bindings_;
    return std::make_unique<CallbackSubscription>([this, weakBindings, token] {
        auto bindings = weakBindings.lock();
        if (!bindings) {
            return;
        }
        Binding* binding = find(token);
        if (binding == nullptr) {
            return;
        }
        // A verdict still in place means that sway has not answered yet. The entry has to stay
        // until then, because bind() needs it to see the withdrawal and undo a binding made
        // meanwhile. The caller is not told a verdict any more.
        if (binding->verdict) {
            // Withdrawn while waiting: undone once sway has answered for it.
            binding->verdict = nullptr;
            binding->withdrawn = true;
            return;
        }
        unbind(*binding);
        bindings_->erase(bindings_->begin() + (binding - bindings_->data()));
    });
}

// The handler runs when the questions at start are settled, whether sway was found or not.
std::unique_ptr<Subscription> SwayHotKeys::observeChanges(std::function<void()> handler) {
    QMetaObject::Connection link = connect(this, &SwayHotKeys::answersChanged, this, std::move(handler));
    return std::make_unique<CallbackSubscription>([link] { QObject::disconnect(link); });
}

// Brings one registration to its verdict. A refused binding leaves the list, so that the
// combination is free to be asked for again; one that was withdrawn has no verdict left to call.
void SwayHotKeys::start(std::uint64_t token) {
    bind(token, [this, token](bool made) {
        Binding* binding = find(token);
        if (binding == nullptr) {
            return;
        }
        // Moved out and cleared before it is called, because an empty verdict marks the binding as
        // settled. A caller that drops its subscription inside the verdict then takes the path
        // that unbinds at once.
        std::function<void(bool)> verdict = std::move(binding->verdict);
        binding->verdict = nullptr;
        if (made) {
            qCDebug(lcWayland, "the hot key %s is bound in sway", swayKeys(binding->combination).c_str());
        } else {
            bindings_->erase(bindings_->begin() + (binding - bindings_->data()));
        }
        if (verdict) {
            verdict(made);
        }
    });
}

void SwayHotKeys::note(const Binding& binding, bool held) {
    if (notesPath_.empty()) {
        return;
    }
    std::vector<Note> notes = readNotes(notesPath_);
    // Any older entry of the same binding goes first, so binding it again after a reload replaces
    // the note instead of adding a second.
    std::erase_if(notes, [&](const Note& each) { return each.marker == binding.marker; });
    if (held) {
        notes.push_back(Note{socketPath_, static_cast<long>(::getpid()), keyCodeOf(binding.combination),
                             modifiersOf(binding.combination), binding.marker});
    }
    writeNotes(notesPath_, notes);
}

// Sorts the notes of earlier runs and unbinds what dead runs left in this sway. Notes of processes
// still running, or of another sway whose socket exists, are kept.
void SwayHotKeys::clearLeftovers() {
    std::vector<Note> notes = notesPath_.empty() ? std::vector<Note>() : readNotes(notesPath_);
    std::vector<Note> leftovers;
    std::vector<Note> kept;
    for (Note& each : notes) {
        struct stat socket {};
        if (each.socket != socketPath_) {
            // A sway that is gone took its bindings along.
            if (::stat(each.socket.c_str(), &socket) == 0) {
                kept.push_back(std::move(each));
            }
        } else if (gone(each.pid)) {
            leftovers.push_back(std::move(each));
        } else {
            kept.push_back(std::move(each));
        }
    }
    if (leftovers.empty()) {
        QMetaObject::invokeMethod(this, &SwayHotKeys::leftoversCleared, Qt::QueuedConnection);
        return;
    }
    writeNotes(notesPath_, kept);
    // Shared by all the callbacks, as this function returns long before they finish. With two
    // leftovers it goes from 2 to 1 to 0, and only the last sends the signal; each path below must
    // call `finished` exactly once.
    auto left = std::make_shared<std::size_t>(leftovers.size());
    for (const Note& leftover : leftovers) {
        std::optional<HotKeyCombination> combination = HotKeyCombination::from(leftover.keyCode, leftover.modifiers);
        auto finished = [this, left] {
            if (--*left == 0) {
                emit leftoversCleared();
            }
        };
        if (!combination) {
            finished();
            continue;
        }
        // A combination the configuration binds now is the user's: it stays.
        configBinds(*combination, [this, combination, finished](bool taken) {
            if (taken) {
                finished();
                return;
            }
            qCDebug(lcWayland, "removing the hot key %s an earlier run left bound in sway",
                    swayKeys(*combination).c_str());
            run("unbindsym " + swayKeys(*combination), [finished](bool) { finished(); });
        });
    }
}

// Empties the event socket into its buffer, then handles each whole message. A closed connection
// ends the checks with a failure while they run; afterwards it makes the status unavailable.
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
        if (checking_) {
            checkFailed("sway closed its IPC connection.");
            return;
        }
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
        if (parsed == Parsed::Broken && checking_) {
            checkFailed("sway's IPC socket " + socketPath_ + " does not speak sway's IPC: it is not sway's.");
            return;
        }
        if (parsed == Parsed::Broken) {
            qCWarning(lcWayland, "sway's IPC events could not be read; its hot keys are not heard any more");
            closeEvents();
            return;
        }
        handleEvent(type, payload);
        // Handling the message may have closed the connection, as a refused subscription does; the
        // rest of the buffer is then of no interest.
        if (eventFd_ < 0) {
            return;
        }
    }
}

void SwayHotKeys::handleEvent(std::uint32_t type, const std::string& payload) {
    QJsonObject event = parseJson(payload).object();
    if (checking_ && !subscribed_) {
        // The first message on this connection is the answer to the subscription.
        subscribeTimer_.stop();
        if (type != kSubscribe || !event.value("success").toBool()) {
            checkFailed("sway does not send its key binding events.");
            return;
        }
        subscribed_ = true;
        finishChecks();
        return;
    }
    if (type == kWorkspaceEvent && event.value("change").toString() == "reload") {
        // The reload replaced the configuration and with it every runtime binding.
        std::vector<std::uint64_t> tokens;
        // Tokens are gathered first and bound in a second loop, because bind() can end in
        // callbacks that remove entries from the list being walked.
        for (Binding& binding : *bindings_) {
            if (binding.bound) {
                // The runtime binding no longer exists, so neither a press nor a removal may count
                // on it until bind() has made it again.
                binding.bound = false;
                tokens.push_back(binding.token);
            }
        }
        if (tokens.empty()) {
            emit bindingsRestored();
            return;
        }
        auto left = std::make_shared<std::size_t>(tokens.size());
        for (std::uint64_t token : tokens) {
            // The configuration is checked anew, since the reload may have brought a binding of
            // the user's on the same keys; the hot key then stays unbound.
            bind(token, [this, token, left](bool made) {
                if (!made) {
                    if (Binding* binding = find(token)) {
                        qCWarning(lcWayland, "after sway's reload the hot key %s could not be bound again",
                                  swayKeys(binding->combination).c_str());
                        // Nothing is left in sway for a later run to remove, so the note goes.
                        note(*binding, false);
                    }
                }
                // Comes once, after the last answer, whether or not every key could be bound
                // again.
                if (--*left == 0) {
                    emit bindingsRestored();
                }
            });
        }
        return;
    }
    if (type != kBindingEvent || event.value("change").toString() != "run") {
        return;
    }
    // The text of a press looks like "nop dorvo-hotkey-", 16 digits, "-" and the token. The whole
    // must match, so the user's own bindings and those of other runs are passed over.
    QString command = event.value("binding").toObject().value("command").toString().trimmed();
    bool ours = std::any_of(bindings_->begin(), bindings_->end(), [&](const Binding& binding) {
        return binding.bound && !binding.withdrawn && command == QString::fromStdString("nop " + binding.marker);
    });
    if (ours) {
        emit pressed();
    }
}

void SwayHotKeys::closeEvents() {
    notifier_.reset();
    if (eventFd_ >= 0) {
        ::close(eventFd_);
        // The callers test for -1 after handling a message, so it must be set together with the
        // close; it also keeps the descriptor from being closed twice.
        eventFd_ = -1;
    }
}

} // namespace dorvo
