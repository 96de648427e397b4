// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/qt/MountinfoVolumes.h"

#include "support/TempHome.h"
#include "support/qt/PrivateBus.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/mount.h>

namespace dorvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Ten table lines go in and six entries must come out in table order: the four marked as malformed
// are dropped on their own without ending the parse, so the line with id 42 lands at index 5
// although it follows them.
TEST(Mountinfo, ParsesLinesWithEscapes) {
    const std::string table =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw,errors=remount-ro\n"
        "36 22 8:17 / /media/ann/Backup\\040Drive rw,nosuid shared:7 master:2 - vfat /dev/sdb1 rw,fmask=0022\n"
        "37 22 0:45 /sub /mnt/tab\\011and\\012newline\\134back rw - ext4 /dev/sdc1 rw\n"
        "38 22 0:46 / /srv/share rw - cifs //server/my\\040share rw\n"
        "39 22 0:47 / /odd\\\\not\\0x\\9999 rw - tmpfs tmpfs\n" // escapes that are not octal stay as they are
        "bad line\n"                                            // too few fields
        "40 22 0:1 / /no/separator rw ext4 /dev/x rw\n"         // no "-"
        "41 22 0:1 / /short rw - ext4\n"                        // no source
        "x 22 0:1 / /nan rw - ext4 /dev/y rw\n"                 // id is not a number
        "42 22 0:1 / /last rw - ext4 /dev/z";                   // no final newline
    auto mounts = parseMountinfo(table);
    ASSERT_EQ(mounts.size(), 6u);
    EXPECT_EQ(mounts[0].mountId, 22);
    EXPECT_EQ(mounts[0].parentId, 1);
    EXPECT_EQ(mounts[0].mountPoint, "/");
    EXPECT_EQ(mounts[0].fsType, "ext4");
    EXPECT_EQ(mounts[0].source, "/dev/sda1");
    // The table holds a backslash and 040, octal for 32, a space. This line also has two optional
    // fields before the "-", the next one has none, so type and source must be found from the
    // separator and not at a fixed column.
    EXPECT_EQ(mounts[1].mountPoint, "/media/ann/Backup Drive");
    EXPECT_EQ(mounts[1].fsType, "vfat");
    EXPECT_EQ(mounts[2].root, "/sub");
    // Octal 011, 012 and 134 are tab, newline and backslash. A decoded newline belongs to the
    // path, so lines have to be split before escapes are decoded.
    EXPECT_EQ(mounts[2].mountPoint, "/mnt/tab\tand\nnewline\\back");
    EXPECT_EQ(mounts[3].source, "//server/my share");
    EXPECT_EQ(mounts[4].mountPoint, "/odd\\\\not\\0x\\9999");
    EXPECT_EQ(mounts[5].mountPoint, "/last");

    // Any bytes are safe.
    std::string noise;
    // The literal has eleven characters and its terminating NUL, so index 11 is valid and puts NUL
    // bytes into the noise. The product stays within int up to i = 271181; a much longer loop
    // would overflow.
    for (int i = 0; i < 200000; ++i) {
        noise += static_cast<char>("0123 -\\\n/a7"[(i * 7919) % 12]);
    }
    EXPECT_NO_THROW(parseMountinfo(noise));
    // A mebibyte of blanks without a newline is one long line with no fields, which must give no
    // entry.
    EXPECT_TRUE(parseMountinfo(std::string(1 << 20, ' ')).empty());
}

TEST(Mountinfo, WhichMountsAreVolumes) {
    const std::vector<fs::path> media = {"/media", "/run/media"};
    struct Case {
        MountEntry mount;
        bool expected;
    };
    // Source and ids keep their defaults, so the verdicts below rest on root, mount point and type
    // alone.
    auto at = [](std::string point, std::string type, std::string root = "/") {
        return MountEntry{.root = std::move(root), .mountPoint = std::move(point), .fsType = std::move(type)};
    };
    // The cases pair up around the rules. A tmpfs counts below a media folder but not at /run;
    // /mediaextra/x shows that the media folder must match as a whole path component, not as a
    // text prefix. An ext4 mount whose root is not "/" shows only part of a file system and is
    // refused, as /etc/hosts is. FUSE is judged by subtype: sshfs counts, the gvfs and portal
    // mounts do not.
    const Case cases[] = {
        {at("/", "ext4"), true},
        {at("/home", "btrfs"), true},
        {at("/srv/share", "nfs4"), true},
        {at("/home/ann/remote", "fuse.sshfs"), true},
        {at("/media/ann/USB", "vfat"), true},
        {at("/run/media/ann/Stick", "exfat"), true},
        {at("/media/ann/RamDisk", "tmpfs"), true},
        {at("/proc", "proc"), false},
        {at("/sys", "sysfs"), false},
        {at("/sys/fs/cgroup", "cgroup2"), false},
        {at("/dev/pts", "devpts"), false},
        {at("/dev/mqueue", "mqueue"), false},
        {at("/run", "tmpfs"), false},
        {at("/dev", "devtmpfs"), false},
        {at("/snap/core/123", "squashfs"), false},
        {at("/var/lib/docker/overlay2/x/merged", "overlay"), false},
        {at("/run/user/1000/gvfs", "fuse.gvfsd-fuse"), false},
        {at("/run/user/1000/doc", "fuse.portal"), false},
        {at("/etc/hosts", "ext4", "/var/lib/docker/containers/abc/hosts"), false},
        {at("/media", "ext4", "/sub"), false},
        {at("/mediaextra/x", "tmpfs"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(countsAsVolume(c.mount, media), c.expected) << c.mount.mountPoint << " " << c.mount.fsType;
    }
}

TEST(Mountinfo, NamesFromLabelsElseTheMediaFolder) {
    testing::TempDir temp;
    fs::create_directories(temp.path() / "dev");
    fs::create_directories(temp.path() / "by-label");
    std::ofstream(temp.path() / "dev/sdz1") << "";
    std::ofstream(temp.path() / "dev/sdz2") << "";
    // Link names carry a space as the four characters \x20, a hex escape unlike the octal ones in
    // mountinfo. The target is relative to by-label, so it must be resolved from there.
    fs::create_symlink("../dev/sdz1", temp.path() / "by-label/Holiday\\x20Photos");
    fs::create_symlink("../dev/sdz2", temp.path() / "by-label/OTHER");
    const std::vector<fs::path> media = {"/media", "/run/media"};
    const fs::path labels = temp.path() / "by-label";
    auto mount = [&](std::string point, std::string source) {
        return MountEntry{.root = "/", .mountPoint = std::move(point), .fsType = "vfat", .source = std::move(source)};
    };
    // The label is preferred to the folder name HOLIDAY, and its escape is decoded.
    EXPECT_EQ(volumeName(mount("/media/ann/HOLIDAY", (temp.path() / "dev/sdz1").string()), media, labels),
              "Holiday Photos");
    // The source is spelled with a detour through "..", so it matches the link's target only once
    // both paths are resolved.
    EXPECT_EQ(volumeName(mount("/mnt/data", (temp.path() / "dev/../dev/sdz2").string()), media, labels), "OTHER");
    // Without a matching label, the last path component serves as the name, but only below a media
    // folder. A trailing slash must not make it empty, and /mnt/data gets no name at all.
    EXPECT_EQ(volumeName(mount("/run/media/ann/Stick", "/dev/does-not-exist"), media, labels), "Stick");
    EXPECT_EQ(volumeName(mount("/media/ann/Stick/", "tmpfs"), media, labels), "Stick");
    EXPECT_EQ(volumeName(mount("/mnt/data", "/dev/does-not-exist"), media, labels), std::nullopt);
    EXPECT_EQ(volumeName(mount("/", "/dev/sda1"), media, temp.path() / "no-such-folder"), std::nullopt);
}

TEST(MountinfoVolumes, AFixtureTableIsReadOnce) {
    testing::TempDir temp;
    // The temporary stream is closed at the end of this statement, so the whole table is on disk
    // before it is read.
    std::ofstream(temp.path() / "mountinfo") << "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                                "23 22 0:5 / /proc rw - proc proc rw\n"
                                                "36 22 8:17 / /media/ann/My\\040Stick rw - vfat /dev/sdb1 rw\n";
    MountinfoVolumes volumes(temp.path() / "mountinfo", {"/media"}, temp.path() / "no-labels");
    auto list = volumes.mountedVolumes();
    ASSERT_TRUE(list);
    // The proc line is filtered out, leaving two of three. "/" has neither a label nor a media
    // folder to be named after.
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].path, "/");
    EXPECT_EQ((*list)[0].name, std::nullopt);
    EXPECT_EQ((*list)[1].path, "/media/ann/My Stick");
    EXPECT_EQ((*list)[1].name, "My Stick");

    MountinfoVolumes missing(temp.path() / "absent");
    // An unreadable table gives nullopt, which callers can tell apart from an empty list of
    // volumes.
    EXPECT_EQ(missing.mountedVolumes(), std::nullopt);
    EXPECT_FALSE(missing.watching());
}

// Mounts a small tmpfs for real and sees the kernel's wake-up reach the observers.
TEST(MountinfoVolumes, ARealMountAndUnmountNotify) {
    testing::TempDir temp;
    const fs::path media = temp.path() / "media";
    const fs::path point = media / "ann" / "Backup Drive";
    const fs::path labelled = media / "ann" / "sdz1";
    fs::create_directories(point);
    fs::create_directories(labelled);
    fs::create_directories(temp.path() / "dev");
    fs::create_directories(temp.path() / "by-label");
    std::ofstream(temp.path() / "dev/sdz1") << "";
    fs::create_symlink(temp.path() / "dev/sdz1", temp.path() / "by-label/Field\\x20Notes");

    // Whatever happens below, nothing stays mounted (declared after the folder, so it runs before its removal).
    struct Unmount {
        // Results of the unmounting are ignored because a point may not be mounted at that moment.
        // MNT_DETACH takes a mount out of the tree even while it is busy.
        std::vector<fs::path> points;
        ~Unmount() {
            for (const auto& p : points) {
                ::umount2(p.c_str(), MNT_DETACH);
            }
        }
    } unmount{{point, labelled}};
    MountinfoVolumes volumes("/proc/self/mountinfo", {media}, temp.path() / "by-label");
    ASSERT_TRUE(volumes.watching());
    // Nobody observes yet: the kernel's wake-ups are not listened to, and a query reads the table as it is.
    EXPECT_FALSE(volumes.listening());
    // This first mount doubles as the permission check: failure here skips the test, while later
    // mounts are asserted because mounting has been shown to work.
    if (::mount("dorvo-test", point.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "This machine does not allow mounting a tmpfs: " << std::strerror(errno);
    }
    auto unobserved = volumes.mountedVolumes();
    ASSERT_TRUE(unobserved);
    EXPECT_TRUE(
        std::any_of(unobserved->begin(), unobserved->end(), [&](const auto& v) { return v.path == point.string(); }));
    // Unmounted before anyone observes, so that the mount counted below is a new one at the same
    // point.
    ASSERT_EQ(::umount(point.c_str()), 0);

    int mounted = 0;
    int unmounted = 0;
    auto onMount = volumes.observe(VolumeEvent::DidMount, [&] { ++mounted; });
    auto onUnmount = volumes.observe(VolumeEvent::DidUnmount, [&] { ++unmounted; });
    EXPECT_TRUE(volumes.listening());

    ASSERT_EQ(::mount("dorvo-test", point.c_str(), "tmpfs", 0, "size=64k"), 0);
    EXPECT_TRUE(testing::waitUntil([&] { return mounted == 1; }, 5s));
    auto list = volumes.mountedVolumes();
    ASSERT_TRUE(list);
    // The kernel writes the space in "Backup Drive" as an escape, so finding the plain path also
    // proves the decoding on a real table.
    auto found = std::find_if(list->begin(), list->end(), [&](const auto& v) { return v.path == point.string(); });
    ASSERT_NE(found, list->end());
    EXPECT_EQ(found->name, "Backup Drive");

    // The label wins over the folder's name.
    ASSERT_EQ(::mount((temp.path() / "dev/sdz1").c_str(), labelled.c_str(), "tmpfs", 0, "size=64k"), 0);
    EXPECT_TRUE(testing::waitUntil([&] { return mounted == 2; }, 5s));
    list = volumes.mountedVolumes();
    found = std::find_if(list->begin(), list->end(), [&](const auto& v) { return v.path == labelled.string(); });
    ASSERT_NE(found, list->end());
    // A tmpfs does not use its source, so the path of the empty dev/sdz1 file merely appears in
    // the table, where the by-label link leads to it. The fallback would have been "sdz1".
    EXPECT_EQ(found->name, "Field Notes");

    // Both go before the wait, so the watcher may see the two changes at once; the count must
    // still reach 2, one for each volume.
    ASSERT_EQ(::umount(point.c_str()), 0);
    ASSERT_EQ(::umount(labelled.c_str()), 0);
    EXPECT_TRUE(testing::waitUntil([&] { return unmounted == 2; }, 5s));
    EXPECT_EQ(mounted, 2);
    list = volumes.mountedVolumes();
    EXPECT_EQ(
        std::count_if(list->begin(), list->end(), [&](const auto& v) { return v.path.rfind(media.string(), 0) == 0; }),
        0);

    // An ended observation is not called again.
    onMount.reset();
    // No mount observer is left to count this one, so the wait asks for the list instead.
    ASSERT_EQ(::mount("dorvo-test", point.c_str(), "tmpfs", 0, "size=64k"), 0);
    EXPECT_TRUE(testing::waitUntil(
        [&] {
            auto now = volumes.mountedVolumes();
            return std::any_of(now->begin(), now->end(), [&](const auto& v) { return v.path == point.string(); });
        },
        5s));
    ASSERT_EQ(::umount(point.c_str()), 0);
    // The unmount observer still hears the change, which shows that events were being delivered
    // while the mount count stayed at 2.
    EXPECT_TRUE(testing::waitUntil([&] { return unmounted == 3; }, 5s));
    EXPECT_EQ(mounted, 2);
    // Dropping the last observation is what ends the listening; ending the mount observation alone
    // did not stop the unmount from being told.
    onUnmount.reset();
    EXPECT_FALSE(volumes.listening());
}

} // namespace
} // namespace dorvo
