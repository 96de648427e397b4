// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/qt/XdgAutostartLoginItems.h"

#include "platform/linux/posix/DesktopEntries.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace dorvo {
namespace {

namespace fs = std::filesystem;

// Manages one desktop entry in the autostart folder, with the file itself as the only state:
// `status` reads it afresh, registering replaces it and unregistering deletes it. The program to
// start comes from `launchCommand`, which chooses between a bare name and an absolute path, and
// passes through `execArgument` on its way into the entry's text. Failures come back as messages
// that include the system's error text.
LoginItemError failure(const std::string& what, int error) {
    return LoginItemError{what + " (" + std::strerror(error) + ")."};
}

// Continues after short writes and interrupted calls; on a failed write, errno is left for the
// caller to report.
bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t wrote = ::write(fd, text.data(), text.size());
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return true;
}

} // namespace

// Members are initialised in declaration order: `folder_` has to precede `entry_`, which is built
// from it, and `entry_` uses `appId` before that is moved away.
XdgAutostartLoginItems::XdgAutostartLoginItems(fs::path configHome, std::string appId, std::string exec)
    : folder_(std::move(configHome) / "autostart"), entry_(folder_ / (appId + ".desktop")), appId_(std::move(appId)),
      exec_(std::move(exec)) {}

LoginItemStatus XdgAutostartLoginItems::status() const {
    auto entry = readDesktopEntry(entry_);
    // A file that cannot be read as an entry is skipped by the desktop at login, so it is no enabled item.
    if (!entry || entry->hidden || !entry->autostartEnabled) {
        return LoginItemStatus::NotRegistered;
    }
    return LoginItemStatus::Enabled;
}

std::string XdgAutostartLoginItems::entryText() const {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Dorvo\n"
           "Comment=Keeps the computer awake through a shift\n"
           "Exec=" +
           execArgument(exec_) +
           "\n"
           "Icon=" +
           appId_ +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

std::optional<LoginItemError> XdgAutostartLoginItems::registerMainApp() {
    // Checked before anything touches the disk; an empty result means the path is empty or holds a
    // control character.
    if (execArgument(exec_).empty()) {
        return LoginItemError{"Dorvo's program path \"" + exec_ + "\" cannot be written in an autostart entry."};
    }
    std::error_code error;
    fs::create_directories(folder_, error);
    if (error) {
        return LoginItemError{"Couldn't create the autostart folder " + folder_.string() + " (" + error.message() +
                              ")."};
    }
    // In the same folder as the entry, so the rename stays within one file system and replaces the
    // old entry in one step. `mkostemp` fills in the X's in place, so `temp` then holds the real
    // name.
    std::string temp = (folder_ / ("." + appId_ + ".desktop.XXXXXX")).string();
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        return failure("Couldn't write the autostart entry " + entry_.string(), errno);
    }
    std::string text = entryText();
    // `mkostemp` creates the file readable by its owner only, hence the fchmod. The data is synced
    // before the rename, so that a crash cannot leave the final name on an incomplete file.
    bool written = writeAll(fd, text) && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    // Kept now because the close below may overwrite errno.
    int writeError = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        writeError = errno;
    }
    if (!written || ::rename(temp.c_str(), entry_.c_str()) != 0) {
        // Read before the unlink, which may change errno.
        int renameError = written ? errno : writeError;
        ::unlink(temp.c_str());
        return failure("Couldn't write the autostart entry " + entry_.string(), renameError);
    }
    // Makes the rename itself durable.
    int folder = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failing to open or sync the folder is not reported: the entry is already in place.
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return std::nullopt;
}

std::optional<LoginItemError> XdgAutostartLoginItems::unregisterMainApp() {
    // An entry that is already gone counts as removed.
    if (::unlink(entry_.c_str()) != 0 && errno != ENOENT) {
        return failure("Couldn't remove the autostart entry " + entry_.string(), errno);
    }
    return std::nullopt;
}

void XdgAutostartLoginItems::openLoginItemsSettings() {
    std::error_code error;
    fs::create_directories(folder_, error);
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder_.string())));
}

fs::path XdgAutostartLoginItems::defaultConfigHome() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome != nullptr && fs::path(configHome).is_absolute()) {
        return configHome;
    }
    const char* home = std::getenv("HOME");
    return fs::path(home != nullptr ? home : "") / ".config";
}

// With "/usr/local/bin:/usr/bin", /usr/bin/dorvo gives "dorvo" if /usr/local/bin has no executable
// of that name; a different program there gives the full path, as the bare name would start that
// one.
std::string XdgAutostartLoginItems::launchCommand(const fs::path& executable, std::string_view pathVariable) {
    std::string name = executable.filename().string();
    while (!name.empty()) {
        auto colon = pathVariable.find(':');
        fs::path folder(pathVariable.substr(0, colon));
        pathVariable = colon == std::string_view::npos ? std::string_view{} : pathVariable.substr(colon + 1);
        if (folder.is_absolute()) {
            fs::path candidate = folder / name;
            // The first executable of that name on the path is what a bare name would start.
            if (::access(candidate.c_str(), X_OK) == 0) {
                std::error_code error;
                // Compares the files themselves, not the spelling of their paths, so a symbolic
                // link to the program matches. An error counts as no match.
                return fs::equivalent(candidate, executable, error) ? name : executable.string();
            }
        }
        if (colon == std::string_view::npos) {
            break;
        }
    }
    return executable.string();
}

std::string XdgAutostartLoginItems::launchCommand() {
    std::error_code error;
    // If the link cannot be read, the path is empty and so is the returned command, which
    // `registerMainApp` refuses.
    fs::path executable = fs::read_symlink("/proc/self/exe", error);
    return launchCommand(executable, kLoginPath);
}

// Two layers of escaping, inner first: /opt/a$b becomes "/opt/a\$b" in quotes, then "/opt/a\\$b"
// in the file. A path with none of the reserved characters gets no quotes.
std::string XdgAutostartLoginItems::execArgument(std::string_view argument) {
    constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    if (argument.empty()) {
        return {};
    }
    for (char c : argument) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return {};
        }
    }
    bool quote = argument.find_first_of(kReserved) != std::string_view::npos;
    std::string quoted = quote ? "\"" : "";
    for (char c : argument) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) {
            quoted += '\\';
        }
        quoted += c;
        // A single % would start a field code on an Exec= line, quoted or not.
        if (c == '%') {
            quoted += '%';
        }
    }
    quoted += quote ? "\"" : "";
    // The file's own escaping of string values comes on top: every backslash is written twice.
    std::string escaped;
    // Has to run after the quoting, so that the backslashes added there are doubled too: one
    // backslash in the argument ends up as four.
    for (char c : quoted) {
        escaped += c;
        if (c == '\\') {
            escaped += '\\';
        }
    }
    return escaped;
}

} // namespace dorvo
