/*
 * Checks the drive-map helpers on fixed text: parsing mountinfo lines, which mounts get lettered
 * drive signs and in what order, serials taken from filesystem ids, and the label and id read from
 * an ext superblock. One hand-written mount table feeds both the parser test and the sign tests,
 * so each expectation can be traced from its lines.
 */
#include "platform/live/drive_map.h"

#include <gtest/gtest.h>

namespace {

// Thirteen well-formed lines and one the parser must drop, mixing pseudo filesystems, second
// mounts of /dev/sdb1 and /dev/vda, a network share, a loop image, an overlay and a mount point
// whose space is written as the escape \040.
const char* kMountInfo =
    "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
    "24 28 0:6 / /dev rw,relatime - devtmpfs devtmpfs rw\n"
    "26 24 0:24 / /dev/shm rw,relatime - tmpfs tmpfs rw\n"
    "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
    "40 28 8:17 / /srv/data rw,relatime shared:5 - xfs /dev/sdb1 rw\n"
    "41 28 8:1 / /boot/efi rw,relatime - vfat /dev/sda1 rw\n"
    "42 28 0:50 / /mnt/nas rw,relatime - nfs4 nas:/export rw\n"
    "43 28 254:0 /home /home rw,relatime - ext4 /dev/vda rw\n"
    "44 28 8:17 / /mnt/again rw,relatime - xfs /dev/sdb1 rw\n"
    "45 28 7:0 / /snap/core/1 ro,relatime - squashfs /dev/loop0 ro\n"
    "46 28 11:0 / /media/my\\040disc ro,relatime - iso9660 /dev/sr0 ro\n"
    "47 28 0:60 / /run/user/0 rw - tmpfs tmpfs rw\n"
    "48 28 0:61 / /var/lib/docker/overlay2/x/merged rw - overlay overlay rw\n"
    "garbage line\n";

TEST(DriveMap, ParsesMountInfo) {
  auto mounts = plat::parseMountInfo(kMountInfo);
  // The last line is unparsable, so thirteen entries remain in input order, and index 3 is the
  // root line.
  ASSERT_EQ(mounts.size(), 13u);
  EXPECT_EQ(mounts[3].mountPoint, "/");
  EXPECT_EQ(mounts[3].device, "254:0");
  EXPECT_EQ(mounts[3].fsType, "ext4");
  EXPECT_EQ(mounts[3].source, "/dev/vda");
  EXPECT_EQ(mounts[4].fsType, "xfs");  // optional fields before "-" skipped
  EXPECT_EQ(mounts[10].mountPoint, "/media/my disc");
  // The fourth field, the folder inside the filesystem, is kept apart from the mount point.
  EXPECT_EQ(mounts[7].root, "/home");
}

TEST(DriveMap, RootIsCAndTheRestFollowTheirMountPoints) {
  auto drives = plat::assignDriveSigns(plat::parseMountInfo(kMountInfo), {"/dev/sr1", "/dev/sr0"});
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& d : drives) got.emplace_back(d.sign, d.mount.mountPoint.empty() ? d.mount.source : d.mount.mountPoint);
  // Left out are the pseudo and memory filesystems, the squashfs image, the overlay, and /home and
  // /srv/data, whose devices already hold a sign; /dev/sr0 shows up once, as its mounted disc.
  const std::vector<std::pair<std::string, std::string>> want = {
      {"C:", "/"},
      {"D:", "/boot/efi"},
      {"E:", "/media/my disc"},
      {"F:", "/mnt/again"},  // sdb1's first mount point in byte order
      {"G:", "/mnt/nas"},
      {"H:", "/dev/sr1"},  // an optical drive without a disc
  };
  EXPECT_EQ(got, want);
  EXPECT_TRUE(drives[4].remote);
  EXPECT_FALSE(drives[0].remote);
}

TEST(DriveMap, SameMountsGiveSameSignsWhateverTheirOrder) {
  auto mounts = plat::parseMountInfo(kMountInfo);
  // With no optical drives only mounts count, and reversing the input must change neither which
  // mounts win nor their order.
  auto first = plat::assignDriveSigns(mounts, {});
  std::reverse(mounts.begin(), mounts.end());
  auto second = plat::assignDriveSigns(mounts, {});
  ASSERT_EQ(first.size(), second.size());
  for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i].mount.mountPoint, second[i].mount.mountPoint);
}

TEST(DriveMap, LaterMountHidesTheEarlierOneAndSignsStopAtZ) {
  // /mnt is mounted twice: the later tmpfs covers the ext4 one and gives no drive itself, so /mnt
  // disappears entirely.
  std::string text = "1 0 254:0 / / rw - ext4 /dev/vda rw\n"
                     "2 1 8:1 / /mnt rw - ext4 /dev/sda1 rw\n"
                     "3 1 0:40 / /mnt rw - tmpfs tmpfs rw\n";
  for (int i = 0; i < 30; ++i)
    text += std::to_string(10 + i) + " 1 9:" + std::to_string(i) + " / /d" + (i < 10 ? "0" : "") + std::to_string(i) +
            " rw - ext4 /dev/md" + std::to_string(i) + " rw\n";
  auto drives = plat::assignDriveSigns(plat::parseMountInfo(text), {"/dev/sr0"});
  // Root plus thirty /dNN mounts would need thirty-one signs, but only the twenty-four letters C
  // to Z exist, so the list is cut and the unmounted /dev/sr0 gets none.
  ASSERT_EQ(drives.size(), 24u);  // C: to Z:
  EXPECT_EQ(drives.back().sign, "Z:");
  for (const auto& d : drives) EXPECT_NE(d.mount.mountPoint, "/mnt");
}

// Inside a chroot the root folder is no mount point of its own.
TEST(DriveMap, RootIsCEvenWhenItIsNoMountPoint) {
  auto drives = plat::assignDriveSigns(plat::parseMountInfo("40 28 8:17 / /srv/data rw - xfs /dev/sdb1 rw\n"), {});
  ASSERT_EQ(drives.size(), 2u);
  EXPECT_EQ(drives[0].sign, "C:");
  EXPECT_EQ(drives[0].mount.mountPoint, "/");
  EXPECT_EQ(drives[1].sign, "D:");
  EXPECT_EQ(drives[1].mount.mountPoint, "/srv/data");
}

TEST(DriveMap, SerialFromUuid) {
  // A dashed UUID gives its first eight hex digits, a dashed short id its digits joined, and a
  // plain sixteen-digit id its last eight.
  EXPECT_EQ(plat::serialFromUuid("1b2c3d4e-5f60-7182-93a4-b5c6d7e8f901"), 0x1B2C3D4Eu);
  EXPECT_EQ(plat::serialFromUuid("ABCD-1234"), 0xABCD1234u);
  EXPECT_EQ(plat::serialFromUuid("0123456789ABCDEF"), 0x89ABCDEFu);
  EXPECT_EQ(plat::serialFromUuid(""), std::nullopt);
  EXPECT_EQ(plat::serialFromUuid("not/a/uuid"), std::nullopt);
}

TEST(DriveMap, ExtSuperblockLabelAndUuid) {
  std::string block(1024, '\0');
  // The ext magic 0xEF53, stored little-endian; clearing it below makes the block unreadable.
  block[0x38] = '\x53';
  block[0x39] = '\xEF';
  const unsigned char uuid[16] = {0x1b, 0x2c, 0x3d, 0x4e, 0x5f, 0x60, 0x71, 0x82,
                                  0x93, 0xa4, 0xb5, 0xc6, 0xd7, 0xe8, 0xf9, 0x01};
  for (int i = 0; i < 16; ++i) block[0x68 + i] = static_cast<char>(uuid[i]);
  block.replace(0x78, 6, "rootfs");
  std::string label, id;
  ASSERT_TRUE(plat::parseExtSuperblock(block, label, id));
  EXPECT_EQ(label, "rootfs");
  EXPECT_EQ(id, "1b2c3d4e-5f60-7182-93a4-b5c6d7e8f901");
  block[0x38] = 0;
  EXPECT_FALSE(plat::parseExtSuperblock(block, label, id));
}

}  // namespace
