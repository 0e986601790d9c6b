/*
 * Checks TDisk's DISK section: GetInfo reads each drive from the computer's drive source, and
 * WriteSection writes six lines per drive, which are letter, type, file system, serial, total and
 * free megabytes, while also filling the fixed-drive letters. Most tests feed drives from JSON
 * through the fixture source. FailingDrive wraps that source to throw for one root. Two tests use
 * the live source, one over a written mountinfo file and one over this computer's root file
 * system, checked against statvfs.
 */
#include "collect/ksi_disk.h"

#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/drive_source.h"
#include "platform/fixture/fixture_drive_source.h"
#include "platform/live/live_drive_source.h"
#include "sysinfo_fixture.h"

using namespace sysinfo_test;

namespace {

// A fixed drive, type 3, whose byte counts come from the ex block. While ex is present the section
// follows it rather than the clusters. For C: below, 2147483648/1048576 = 2048 MB total and
// 3276800/1048576 = 3.125, written 3.13.
json fixedDrive(uint64_t total, uint64_t free, const char* fs, uint32_t serial) {
  return {{"type", 3},
          {"media", true},
          {"clusters", {{"sectorsPerCluster", 8}, {"bytesPerSector", 512}, {"freeClusters", 1}, {"totalClusters", 2}}},
          {"ex", {{"free", free}, {"total", total}, {"totalFree", free}}},
          {"volume", {{"label", "SYS"}, {"fileSystem", fs}, {"serial", serial}, {"maxComponentLength", 255}, {"flags", 3}}}};
}

// A drive of type 5 with no media: written as CDROM with empty file system and serial and zero
// sizes.
json emptyCdrom() { return {{"type", 5}, {"media", false}}; }

// Runs GetInfo, then WriteSection into a fresh text, and returns it.
ScanText diskSection(TDisk& disk) {
  disk.GetInfo();
  ScanText text;
  disk.WriteSection(text);
  return text;
}

// The fixture's drives, with one drive whose type query raises.
class FailingDrive : public plat::DriveSource {
 public:
  // Owns the inner source and forwards every call to it, except that driveType throws DriveError
  // for the one root given.
  FailingDrive(std::unique_ptr<plat::DriveSource> inner, std::string failingRoot)
      : inner_(std::move(inner)), failing_(std::move(failingRoot)) {}
  std::optional<std::vector<std::string>> logicalDriveStrings() override { return inner_->logicalDriveStrings(); }
  uint32_t driveType(std::string_view root) override {
    // The comparison is exact, so the root must be spelled as TDisk passes it, such as "D:\\".
    if (root == failing_) throw plat::DriveError("The device is not ready");
    return inner_->driveType(root);
  }
  std::optional<plat::DiskFreeSpace> diskFreeSpace(std::string_view root) override { return inner_->diskFreeSpace(root); }
  bool hasDiskFreeSpaceEx(std::string_view root) override { return inner_->hasDiskFreeSpaceEx(root); }
  std::optional<plat::DiskFreeSpaceEx> diskFreeSpaceEx(std::string_view root) override {
    return inner_->diskFreeSpaceEx(root);
  }
  std::optional<plat::VolumeInformation> volumeInformation(std::string_view root) override {
    return inner_->volumeInformation(root);
  }
  std::string mountPoint(std::string_view root) override { return inner_->mountPoint(root); }

 private:
  std::unique_ptr<plat::DriveSource> inner_;
  std::string failing_;
};

}  // namespace

TEST(TDisk, SixLinesPerDriveInLetterOrder) {
  json drives = {{"C:", fixedDrive(2147483648ull, 3276800, "NTFS", 0x0000ABCD)},
                 {"D:", emptyCdrom()},
                 {"E:", fixedDrive(5497558138880ull, 0, "FAT32", 0x12345678)}};
  TestComputer pc(json{{"drives", drives}}, 0);
  TDisk disk(pc.ctx);
  // The serial 0x12345678 is split into two four-digit hex halves, 1234-5678. E:'s 5497558138880
  // bytes are 5242880 MB, and its zero free bytes give 0.
  EXPECT_EQ(diskSection(disk), (ScanText{"<DISK>",  "=C:", "=Fixed", "=NTFS",  "=0000-ABCD", "=2048", "=3.13",
                                             "=D:",     "=CDROM", "=",   "=",      "=0",  "=0",
                                             "=E:",     "=Fixed", "=FAT32", "=1234-5678", "=5242880", "=0",
                                             "</DISK>"}));
  EXPECT_EQ(disk.AvailableDisks(), "CDE");
  EXPECT_EQ(disk.AvailableFixedDisks(), "CE");
  // A second write starts the fixed-drive list afresh.
  ScanText again;
  disk.WriteSection(again);
  EXPECT_EQ(disk.AvailableFixedDisks(), "CE");
  EXPECT_TRUE(pc.errors.boxes.empty());
}

TEST(TDisk, NoDrivesGiveAnEmptySection) {
  // No drive entries at all and a failing drive-list query both give only the section's tags.
  for (const json& drives : {json::object(), json{{"logicalFails", true}}}) {
    TestComputer pc(json{{"drives", drives}}, 0);
    TDisk disk(pc.ctx);
    EXPECT_EQ(diskSection(disk), (ScanText{"<DISK>", "</DISK>"})) << drives.dump();
  }
}

// A serial that cannot be read is written empty: a made-up 0000-0000 would
// give every such disk one serial in the inventory.
TEST(TDisk, UnreadableVolumeSerialIsWrittenEmpty) {
  json unread = fixedDrive(2147483648ull, 1048576, "NTFS", 0);
  // A null serial makes the volume's serial unreadable.
  unread["volume"]["serial"] = nullptr;
  TestComputer pc(json{{"drives", {{"C:", unread}}}}, 0);
  TDisk disk(pc.ctx);
  EXPECT_EQ(diskSection(disk).at(4), "=");

  // The live drives: a file system whose device cannot be opened.
  plat::LiveRoots roots;
  roots.proc = testing::TempDir() + "qz-serial-proc";
  std::filesystem::create_directories(roots.proc + "/self");
  // One mountinfo line that mounts / from a device path that does not exist, so no serial can be
  // read from it.
  std::ofstream(roots.proc + "/self/mountinfo") << "28 1 254:0 / / rw - ext4 /dev/qz-no-such-disk rw\n";
  // Swaps in the live source over these roots. The same TDisk reads it on the next GetInfo.
  pc.platform->replaceDriveSource(plat::makeLiveDriveSource(roots));
  const ScanText live = diskSection(disk);
  // The root file system is listed as C:.
  EXPECT_EQ(live.at(1), "=C:");
  EXPECT_EQ(live.at(4), "=");
  std::filesystem::remove_all(roots.proc);
}

TEST(TDisk, ClusterProductIsSixtyFourBitWhenByteCountsAreUnavailable) {
  json c = fixedDrive(0, 0, "FAT", 1);
  // Without ex, sizes come from clusters. 2000000 × 8 × 512 = 8192000000 bytes, beyond 32 bits, is
  // 7812.5 MB, and 1000000 × 4096 = 4096000000 bytes is 3906.25 MB.
  c["clusters"] = {{"sectorsPerCluster", 8}, {"bytesPerSector", 512}, {"freeClusters", 1000000}, {"totalClusters", 2000000}};
  c["ex"] = "unavailable";
  TestComputer pc(json{{"drives", {{"C:", c}}}}, 0);
  TDisk disk(pc.ctx);
  ScanText text = diskSection(disk);
  EXPECT_EQ(text.at(5), "=7812.5");
  EXPECT_EQ(text.at(6), "=3906.25");
}

TEST(TDisk, FailingDriveIsWrittenWithItsOwnEmptyValues) {
  json drives = {{"C:", fixedDrive(2147483648ull, 1048576, "NTFS", 0x0000ABCD)},
                 {"D:", fixedDrive(1073741824ull, 1048576, "NTFS", 0x11112222)},
                 {"E:", fixedDrive(1073741824ull, 2097152, "EXT4", 0x33334444)}};
  TestComputer pc(json{{"drives", drives}}, 0);
  // Only "D:\\" fails its type query. C: and E: are read through to the fixture.
  pc.platform->replaceDriveSource(std::make_unique<FailingDrive>(plat::makeFixtureDriveSource(drives), "D:\\"));
  TDisk disk(pc.ctx);
  ScanText text = diskSection(disk);
  // Entries 7 to 12 are D:'s six lines, after the tag and C:'s six.
  const ScanText d(text.begin() + 7, text.begin() + 13);
  EXPECT_EQ(d, (ScanText{"=D:", "=Unknown", "=", "=", "=0", "=0"}));
  // E: has 1073741824 bytes, giving 1024 MB, and 2097152 free bytes, giving 2.
  EXPECT_EQ(ScanText(text.begin() + 13, text.begin() + 19),
            (ScanText{"=E:", "=Fixed", "=EXT4", "=3333-4444", "=1024", "=2"}));
  EXPECT_EQ(pc.errors.boxes, (Boxes{{"TDisk.SetDisk", "The device is not ready"}}));
  // The failed drive is not in the fixed list.
  EXPECT_EQ(disk.AvailableFixedDisks(), "CE");
}

TEST(TDisk, MediaPresentAsksTheCurrentDriveEveryTime) {
  json cd = emptyCdrom();
  json drives = {{"C:", fixedDrive(1048576, 0, "NTFS", 1)}, {"D:", cd}};
  TestComputer pc(json{{"drives", drives}}, 0);
  TDisk disk(pc.ctx);
  disk.SetDisk("C:\\");
  EXPECT_EQ(disk.Drive(), "C:");
  EXPECT_TRUE(disk.MediaPresent());
  // A stale true is set before moving to D:, and D:'s answer must still be false.
  disk.setMediaPresent(true);
  disk.SetDisk("D:");
  EXPECT_FALSE(disk.MediaPresent());
}

TEST(TDiskLive, DriveCIsTheRootFileSystem) {
  struct statvfs root {};
  if (statvfs("/", &root) != 0) GTEST_SKIP() << "statvfs(\"/\") fails";
  TestComputer pc = TestComputer::live();
  TDisk disk(pc.ctx);
  ScanText text = diskSection(disk);
  EXPECT_TRUE(pc.errors.boxes.empty());
  if (disk.AvailableDisks().empty()) GTEST_SKIP() << "no drives mapped on this computer";
  ASSERT_EQ(disk.AvailableDisks().front(), 'C');
  // Capacity in bytes is f_blocks times f_frsize, widened before multiplying. The section's
  // two-decimal total must be within 0.005 MB of it.
  const uint64_t capacity = static_cast<uint64_t>(root.f_blocks) * root.f_frsize;
  EXPECT_NEAR(std::stod(text.at(5).substr(1)), capacity / 1048576.0, 0.005);
  EXPECT_LE(std::stod(text.at(6).substr(1)), std::stod(text.at(5).substr(1)));
  std::set<char> seen;
  char last = 0;
  // Letters must rise strictly, so each appears once and in letter order.
  for (char c : disk.AvailableDisks()) {
    EXPECT_GT(c, last);
    last = c;
    EXPECT_TRUE(seen.insert(c).second);
  }
  // Every sixth line from index 3 is a file system, and none may be a pseudo file system.
  for (size_t i = 3; i < text.size(); i += 6) {
    const std::string& fs = text.at(i);
    for (const char* pseudo : {"=proc", "=sysfs", "=tmpfs", "=cgroup", "=cgroup2", "=devtmpfs"}) EXPECT_NE(fs, pseudo);
  }
}

TEST(TDisk, LowerCaseSignsAreListedAndWrittenInUpperCase) {
  // A lower-case sign from the source.
  TestComputer pc(json{{"drives", {{"c:", fixedDrive(1048576, 524288, "NTFS", 1)}}}}, 0);
  TDisk disk(pc.ctx);
  ScanText text = diskSection(disk);
  EXPECT_EQ(disk.AvailableDisks(), "C");
  EXPECT_EQ(ScanText(text.begin() + 1, text.begin() + 3), (ScanText{"=C:", "=Fixed"}));
}
