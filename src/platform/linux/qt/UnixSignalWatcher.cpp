// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/qt/UnixSignalWatcher.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace dorvo {

namespace {

// Carries signals out of their handler through one process-wide pipe: the handler writes the
// number as a byte, the notifier wakes the event loop, and `readPipe` passes each byte to the
// callback. The descriptors and saved handlers live at file level because a signal handler gets no
// object pointer; -1 in the read end means no watcher exists.
int pipeFds[2] = {-1, -1};
std::array<struct sigaction, 65> previous{};

extern "C" void writeSignalToPipe(int number) {
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // A full pipe only means the main thread has signals to read already.
    [[maybe_unused]] ssize_t written = ::write(pipeFds[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

UnixSignalWatcher::UnixSignalWatcher(std::initializer_list<int> numbers, std::function<void(int)> onSignal)
    : onSignal_(std::move(onSignal)), signals_(numbers) {
    if (pipeFds[0] != -1) {
        throw std::logic_error("only one UnixSignalWatcher per process");
    }
    // Non-blocking at both ends: the handler cannot stall on a full pipe, and the loop in
    // `readPipe` ends once the pipe is empty.
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error("cannot make the signal pipe");
    }
    notifier_ = std::make_unique<QSocketNotifier>(pipeFds[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readPipe(); });
    for (int number : signals_) {
        struct sigaction action {};
        action.sa_handler = writeSignalToPipe;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(number, &action, &previous.at(static_cast<std::size_t>(number)));
    }
}

UnixSignalWatcher::~UnixSignalWatcher() {
    // The old handlers return before the pipe closes, so a late signal cannot write to a closed
    // descriptor.
    for (int number : signals_) {
        sigaction(number, &previous.at(static_cast<std::size_t>(number)), nullptr);
    }
    notifier_.reset();
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}

void UnixSignalWatcher::readPipe() {
    unsigned char byte = 0;
    while (::read(pipeFds[0], &byte, 1) == 1) {
        if (onSignal_) {
            onSignal_(byte);
        }
    }
}

} // namespace dorvo
