/*
 * Checks which mounted volumes are offered as roots. VolumeRootsFromMountInfo takes the table as
 * text, so its rules are tested on made-up lines whatever is mounted on the machine, while
 * VolumeRoots is asked about the live system and checked only for what must hold anywhere.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Mounts.h"

TEST(Mounts, VolumesAUserLooksFor) {
    // The fourth field is the part of the file system that is mounted, which is how the /etc/hosts
    // line shows itself to be a single file. Lines carry none, one or two optional fields before
    // the lone hyphen, so the type cannot be found by counting columns. The docker line is an
    // ordinary ext4 disk and is still left out, and the second /home must not be listed twice.
    const std::string mountinfo =
        "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
        "22 27 0:21 / /sys rw,relatime - sysfs sysfs rw\n"
        "23 27 0:6 / /dev rw,relatime - devtmpfs devtmpfs rw,size=123k\n"
        "25 23 0:23 / /dev/shm rw,relatime - tmpfs tmpfs rw\n"
        "27 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
        "28 27 8:1 / /home rw,relatime shared:2 - ext4 /dev/sda1 rw\n"
        "29 27 8:2 / /boot/efi rw - vfat /dev/sda2 rw\n"
        "30 27 0:40 / /tmp rw - tmpfs tmpfs rw\n"
        "31 27 8:17 / /media/ann/STICK rw,nosuid shared:3 master:1 - vfat /dev/sdb1 rw\n"
        "32 27 8:33 / /run/media/ann/Photo\\040Disk rw - exfat /dev/sdc1 rw\n"
        "33 27 7:0 / /snap/core/123 ro - squashfs /dev/loop0 ro\n"
        "34 27 254:0 /etc/hosts /etc/hosts rw - ext4 /dev/vda rw\n"
        "35 27 0:50 / /mnt/share rw - cifs //server/share rw\n"
        "36 27 8:1 / /home rw - ext4 /dev/sda1 rw\n"
        "37 27 0:51 / /run/user/1000 rw - tmpfs tmpfs rw\n"
        "38 27 0:52 / /run/user/1000/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw\n"
        "39 27 0:53 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
        "40 27 0:54 / /srv/data rw - xfs /dev/sdd1 rw\n"
        "41 27 0:55 / /var/lib/docker rw - ext4 /dev/sde1 rw\n"
        "not a mount line\n"
        "42 27 0:56 / /broken rw\n"
        "\n";
    EXPECT_EQ(platform::VolumeRootsFromMountInfo(mountinfo),
              (std::vector<std::string>{"/", "/home", "/media/ann/STICK", "/run/media/ann/Photo Disk",
                                        "/mnt/share", "/srv/data"}));
}

TEST(Mounts, RootComesFirstEvenWithoutATable) {
    EXPECT_EQ(platform::VolumeRootsFromMountInfo(""), (std::vector<std::string>{"/"}));
    const std::vector<std::string> live = platform::VolumeRoots();
    // ASSERT, because front() on an empty vector below would be undefined.
    ASSERT_FALSE(live.empty());
#ifdef _WIN32
    // Windows: one root per drive letter in use, in letter order, the system drive among them.
    for (const std::string& root : live) {
        // The length has to hold before the three characters are indexed.
        ASSERT_EQ(root.size(), 3u) << root;
        EXPECT_TRUE(root[0] >= 'A' && root[0] <= 'Z' && root[1] == ':' && root[2] == '\\') << root;
    }
    EXPECT_TRUE(std::is_sorted(live.begin(), live.end()));
    EXPECT_NE(std::find(live.begin(), live.end(), "C:\\"), live.end());
#else
    EXPECT_EQ(live.front(), "/");
#endif
}

TEST(Mounts, EscapedMountPoints) {
    // The doubled backslashes put escapes such as \011 into the text. Three octal digits make one
    // byte: 011 is a tab, 012 a newline, 134 a backslash. "\9zz" is not octal and stays as
    // written.
    const std::string mountinfo =
        "50 27 8:1 / /mnt/tab\\011and\\012newline\\134back rw - ext4 /dev/sda1 rw\n"
        "51 27 8:2 / /mnt/bad\\9zz rw - ext4 /dev/sda2 rw\n";
    EXPECT_EQ(platform::VolumeRootsFromMountInfo(mountinfo),
              (std::vector<std::string>{"/", "/mnt/tab\tand\nnewline\\back", "/mnt/bad\\9zz"}));
}
