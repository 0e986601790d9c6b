// The container's refresh of every collector outside a scan.
#include <gtest/gtest.h>

#include "collect/ksystem_info.h"
#include "support/test_computer.h"

using namespace testsupport;

// The disk's current drive follows the drive of the Windows folder.
TEST(KSystemInfo, RefreshAllMakesTheWindowsDriveCurrent) {
  auto json = loadMergedFixture(fixturePath("golden"));
  json["system"]["windowsDirectory"] = "E:\\WINNT";
  TestComputer pc(json);
  TKSystemInfo info(pc.ctx);
  info.RefreshAll();
  EXPECT_EQ(info.Disk().Drive(), "E:");
  EXPECT_EQ(info.Disk().FileSystem(), "FAT32");
}

TEST(KSystemInfo, RefreshAllWithoutAWindowsFolderLeavesTheDriveUnset) {
  TestComputer pc(loadMergedFixture(fixturePath("golden")));
  TKSystemInfo info(pc.ctx);
  info.RefreshAll();
  EXPECT_EQ(info.Disk().Drive(), "");
  EXPECT_TRUE(pc.errors.boxes.empty());
}
