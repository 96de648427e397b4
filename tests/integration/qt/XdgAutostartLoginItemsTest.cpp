// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/qt/XdgAutostartLoginItems.h"

#include "platform/linux/posix/AppIdentity.h"
#include "platform/linux/posix/DesktopEntries.h"
#include "support/TempHome.h"

#include <QProcess>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace dorvo {
namespace {

namespace fs = std::filesystem;
using dorvo::testing::readText;

// desktop-file-validate's verdict on a file: empty when it has nothing to say.
std::string validate(const fs::path& file) {
    QProcess validator;
    validator.setProcessChannelMode(QProcess::MergedChannels);
    validator.start("desktop-file-validate", {QString::fromStdString(file.string())});
    if (!validator.waitForFinished(10000)) {
        return "desktop-file-validate did not run";
    }
    std::string output = validator.readAll().toStdString();
    return validator.exitCode() == 0 ? output : "exit " + std::to_string(validator.exitCode()) + ": " + output;
}

void makeExecutable(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "#!/bin/sh\n";
    fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

TEST(XdgAutostartLoginItems, RegisterWritesAValidEntryAndUnregisterRemovesIt) {
    testing::TempDir temp;
    const fs::path config = temp.path() / "config";
    for (std::string exec : {"dorvo", "/opt/My Apps/dorvo", "/opt/odd$name/\"q\"/back\\slash/100%/dorvo"}) {
        XdgAutostartLoginItems item(config, std::string(kAppId), exec);
        EXPECT_TRUE(item.available());
        EXPECT_EQ(item.entryPath(), config / "autostart" / "app.dorvo.Dorvo.desktop");
        EXPECT_EQ(item.status(), LoginItemStatus::NotRegistered) << exec;

        EXPECT_EQ(item.registerMainApp(), std::nullopt) << exec;
        EXPECT_EQ(item.status(), LoginItemStatus::Enabled) << exec;
        EXPECT_EQ(validate(item.entryPath()), "") << exec;
        auto entry = readDesktopEntry(item.entryPath());
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->type, "Application");
        EXPECT_EQ(entry->name, "Dorvo");
        EXPECT_EQ(entry->icon, "app.dorvo.Dorvo");
        // The Exec= line reads back as the program after the file's and the command line's unquoting.
        EXPECT_EQ(execBasename(entry->exec), "dorvo") << exec;
        EXPECT_EQ(readText(item.entryPath()), item.entryText());
        // Only the entry is left in the folder (no temporary file).
        EXPECT_EQ(std::distance(fs::directory_iterator(config / "autostart"), fs::directory_iterator()), 1);

        // Registering again keeps it enabled.
        EXPECT_EQ(item.registerMainApp(), std::nullopt);
        EXPECT_EQ(item.status(), LoginItemStatus::Enabled);

        EXPECT_EQ(item.unregisterMainApp(), std::nullopt);
        EXPECT_FALSE(fs::exists(item.entryPath()));
        EXPECT_EQ(item.status(), LoginItemStatus::NotRegistered);
        EXPECT_EQ(item.unregisterMainApp(), std::nullopt) << "removing what is not there is no error";
    }
}

TEST(XdgAutostartLoginItems, TheDesktopsOffSwitchesCountAsOff) {
    testing::TempDir temp;
    XdgAutostartLoginItems item(temp.path(), "app.dorvo.Dorvo", "dorvo");
    fs::create_directories(temp.path() / "autostart");
    const std::pair<const char*, LoginItemStatus> cases[] = {
        {"[Desktop Entry]\nType=Application\nName=Dorvo\nExec=dorvo\n", LoginItemStatus::Enabled},
        {"[Desktop Entry]\nType=Application\nName=Dorvo\nExec=dorvo\nHidden=true\n", LoginItemStatus::NotRegistered},
        {"[Desktop Entry]\nType=Application\nName=Dorvo\nExec=dorvo\nX-GNOME-Autostart-enabled=false\n",
         LoginItemStatus::NotRegistered},
        {"garbage", LoginItemStatus::NotRegistered},
    };
    for (const auto& [text, expected] : cases) {
        std::ofstream(item.entryPath(), std::ios::trunc) << text;
        EXPECT_EQ(item.status(), expected) << text;
    }
}

TEST(XdgAutostartLoginItems, FailuresAreReportedWithTheReason) {
    testing::TempDir temp;
    // The configuration "folder" is a file, so no autostart folder can be made in it.
    std::ofstream(temp.path() / "not-a-folder") << "";
    XdgAutostartLoginItems item(temp.path() / "not-a-folder", "app.dorvo.Dorvo", "dorvo");
    auto error = item.registerMainApp();
    ASSERT_TRUE(error);
    EXPECT_NE(error->localizedDescription.find("autostart folder"), std::string::npos) << error->localizedDescription;
    EXPECT_NE(error->localizedDescription.find("not-a-folder"), std::string::npos) << error->localizedDescription;
    EXPECT_EQ(item.status(), LoginItemStatus::NotRegistered);

    // The entry's place is taken by a folder that is not empty: removing it fails and says so.
    XdgAutostartLoginItems blocked(temp.path() / "config", "app.dorvo.Dorvo", "dorvo");
    fs::create_directories(blocked.entryPath() / "inside");
    error = blocked.registerMainApp();
    ASSERT_TRUE(error);
    EXPECT_NE(error->localizedDescription.find("Couldn't write the autostart entry"), std::string::npos);
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path() / "config/autostart"), fs::directory_iterator()), 1)
        << "the temporary file is cleaned up";
    error = blocked.unregisterMainApp();
    ASSERT_TRUE(error);
    EXPECT_NE(error->localizedDescription.find("Couldn't remove the autostart entry"), std::string::npos);

    // A program path that cannot be written on an Exec= line.
    XdgAutostartLoginItems newline(temp.path() / "config2", "app.dorvo.Dorvo", "/opt/a\nb/dorvo");
    EXPECT_TRUE(newline.registerMainApp());
    EXPECT_FALSE(fs::exists(newline.entryPath()));
}

TEST(XdgAutostartLoginItems, LaunchCommandUsesTheBareNameOnlyWhenPathFindsThisProgram) {
    testing::TempDir temp;
    const fs::path bin = temp.path() / "bin";
    const fs::path other = temp.path() / "other";
    const fs::path program = bin / "dorvo";
    makeExecutable(program);
    makeExecutable(other / "dorvo");
    const std::string binText = bin.string();
    const std::string otherText = other.string();
    EXPECT_EQ(XdgAutostartLoginItems::launchCommand(program, "/nowhere:" + binText + ":" + otherText), "dorvo");
    EXPECT_EQ(XdgAutostartLoginItems::launchCommand(program, "relative/bin:" + binText + "/"), "dorvo");
    EXPECT_EQ(XdgAutostartLoginItems::launchCommand(program, otherText + ":" + binText), program.string());
    EXPECT_EQ(XdgAutostartLoginItems::launchCommand(program, "/nowhere"), program.string());
    EXPECT_EQ(XdgAutostartLoginItems::launchCommand(program, ""), program.string());
    // The running test program is not on $PATH: its absolute path.
    EXPECT_TRUE(fs::path(XdgAutostartLoginItems::launchCommand()).is_absolute());
}

// The session that starts autostart entries has its own PATH, without what .bashrc adds: a program found on the
// PATH Dorvo runs with now is still written with its absolute path, unless it lies in /usr/bin or /usr/local/bin.
TEST(XdgAutostartLoginItems, LaunchCommandIsAbsoluteOutsideTheSystemsProgramFolders) {
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const char* previous = std::getenv("PATH");
    const std::string saved = previous != nullptr ? previous : "";
    ::setenv("PATH", (self.parent_path().string() + ":" + saved).c_str(), 1);
    const std::string command = XdgAutostartLoginItems::launchCommand();
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(command, self.string());
    EXPECT_EQ(XdgAutostartLoginItems::kLoginPath, "/usr/local/bin:/usr/bin");
    // A program of the system's own folders keeps its bare name (when nothing earlier on that path shadows it).
    for (const char* name : {"sh", "env"}) {
        fs::path installed = fs::path("/usr/bin") / name;
        if (fs::exists(installed) && !fs::exists(fs::path("/usr/local/bin") / name)) {
            EXPECT_EQ(XdgAutostartLoginItems::launchCommand(installed, XdgAutostartLoginItems::kLoginPath), name);
        }
    }
}

TEST(XdgAutostartLoginItems, ExecArgumentQuoting) {
    const std::pair<const char*, const char*> cases[] = {
        {"dorvo", "dorvo"},
        {"/usr/bin/dorvo", "/usr/bin/dorvo"},
        {"/opt/My Apps/dorvo", "\"/opt/My Apps/dorvo\""},
        {"/opt/$HOME/dorvo", "\"/opt/\\\\$HOME/dorvo\""},
        {"/opt/back\\slash", "\"/opt/back\\\\\\\\slash\""},
        {"/opt/\"q\"", "\"/opt/\\\\\"q\\\\\"\""},
        {"/opt/100%", "/opt/100%%"},
        {"/opt/a\nb", ""},
        {"", ""},
    };
    for (const auto& [argument, expected] : cases) {
        EXPECT_EQ(XdgAutostartLoginItems::execArgument(argument), expected) << argument;
    }
}

} // namespace
} // namespace dorvo
