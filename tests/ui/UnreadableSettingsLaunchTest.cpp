// SPDX-License-Identifier: GPL-3.0-or-later
// The real program launched by an unprivileged user whose settings file it may not read (chmod 000): it runs,
// and leaves the file and its folder as they are. Dorvo once set such a file aside as "damaged" and wrote the
// defaults in its place within seconds of launch.
#include "support/TempHome.h"
#include "support/qt/OwnXServer.h"
#include "support/qt/PrivateBus.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace dorvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using dorvo::testing::namesIn;
using dorvo::testing::readText;
using dorvo::testing::writeText;

// Root reads any file whatever its mode: as root the program runs as this unprivileged user ("nobody").
constexpr uid_t kUnprivilegedUser = 65534;
constexpr gid_t kUnprivilegedGroup = 65534;

TEST(UnreadableSettingsLaunch, TheFileIsUnchangedTenSecondsAfterLaunch) {
    const char* source = std::getenv("DORVO_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const std::string golden = readText(fs::path(source) / "tests" / "data" / "settings-golden" / "defaults.json");
    ASSERT_FALSE(golden.empty()) << "the golden settings file is missing";

    testing::TempDir home;
    const fs::path folder = home.path() / "config" / "dorvo";
    const fs::path file = folder / "defaults.json";
    writeText(file, golden);
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        // The user owns its home, its folder and its file, as a user does: only the file's mode keeps it out.
        ASSERT_EQ(::chmod(home.path().c_str(), 0700), 0);
        for (const fs::path& path : {home.path(), home.path() / "config", folder, file}) {
            ASSERT_EQ(::chown(path.c_str(), kUnprivilegedUser, kUnprivilegedGroup), 0) << path;
        }
    }
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0), 0);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    // The file as it is, without reading it (a read by the test could not tell a rewrite with the same bytes,
    // and a change of its mode would wake the program).
    auto unchanged = [&] {
        struct stat now {};
        return ::stat(file.c_str(), &now) == 0 && now.st_ino == before.st_ino && now.st_size == before.st_size &&
               now.st_mtim.tv_sec == before.st_mtim.tv_sec && now.st_mtim.tv_nsec == before.st_mtim.tv_nsec &&
               (now.st_mode & 07777) == 0;
    };

    testing::OwnXServer server;
    ASSERT_TRUE(server.start()) << server.failure();

    QProcess dorvo;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", server.display());
    environment.insert("HOME", QString::fromStdString(home.path().string()));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString((home.path() / "config").string()));
    environment.insert("XDG_DATA_HOME", QString::fromStdString((home.path() / "data").string()));
    environment.remove("XDG_RUNTIME_DIR");
    // No desktop services: the program runs without them.
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/dorvo-test-bus");
    environment.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/dorvo-test-bus");
    environment.insert("QT_QPA_PLATFORM", "xcb");
    dorvo.setProcessEnvironment(environment);
    if (asRoot) {
        dorvo.setProgram(QStringLiteral("setpriv"));
        dorvo.setArguments({QStringLiteral("--reuid=%1").arg(kUnprivilegedUser),
                            QStringLiteral("--regid=%1").arg(kUnprivilegedGroup), "--clear-groups", DORVO_PROGRAM});
    } else {
        dorvo.setProgram(QStringLiteral(DORVO_PROGRAM));
    }
    dorvo.start();
    ASSERT_TRUE(dorvo.waitForStarted(5000));
    // Up and showing: without a tray it shows its panel in a window of its own.
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            QProcess search;
            search.setProcessEnvironment(environment);
            search.start(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--class", "dorvo"});
            search.waitForFinished(5000);
            return search.exitCode() == 0 && !search.readAllStandardOutput().trimmed().isEmpty();
        },
        30s))
        << dorvo.readAllStandardError().toStdString();

    // Ten seconds cover the launch's write and the deferred save's longest wait.
    testing::waitUntil([] { return false; }, 10s);
    const std::string said = dorvo.readAllStandardError().toStdString();
    EXPECT_EQ(dorvo.state(), QProcess::Running) << said;
    EXPECT_NE(said.find("could not read the settings file " + file.string() + " (Permission denied)"),
              std::string::npos)
        << said;
    EXPECT_TRUE(unchanged()) << "the same file, not written, its mode as the user left it\n" << said;
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"defaults.json"}) << said;

    // Ended by the session as at logout: nothing is saved on the way out either.
    dorvo.terminate();
    ASSERT_TRUE(testing::waitUntil([&] { return dorvo.state() == QProcess::NotRunning; }, 30s));
    EXPECT_TRUE(unchanged());
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"defaults.json"});
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    EXPECT_EQ(readText(file), golden);
}

} // namespace
} // namespace dorvo
