// Live sources compared with an independent read of the same Linux facts.
#include <pwd.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/drive_source.h"
#include "platform/live/live_computer_name.h"
#include "platform/live/live_drive_source.h"
#include "platform/live/live_system_source.h"
#include "platform/platform.h"
#include "platform/system_source.h"
#include "support/scoped_env.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

using testsupport::ScopedEnv;

fs::path freshDir(const std::string& name) {
  fs::path p = fs::temp_directory_path() / (name + "-" + std::to_string(getpid()));
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

TEST(LiveSystem, NamesAndEnvironment) {
  auto src = plat::makeLiveSystemSource();
  EXPECT_EQ(src->computerName(), testsupport::thisComputerName());

  if (passwd* pw = getpwuid(geteuid()))
    EXPECT_EQ(src->userName(), std::string(pw->pw_name));
  else
    EXPECT_EQ(src->userName(), std::nullopt);

  ScopedEnv probe("QZ_PROBE_VARIABLE", "value=with=equals");
  EXPECT_EQ(src->environmentVariable("QZ_PROBE_VARIABLE"), "value=with=equals");
  EXPECT_EQ(src->environmentVariable("QZ_NO_SUCH_VARIABLE_SET"), std::nullopt);
  const std::string block = src->environmentBlock();
  EXPECT_NE((std::string(1, '\0') + block).find(std::string("\0QZ_PROBE_VARIABLE=value=with=equals\0", 37)), std::string::npos);
  ASSERT_GE(block.size(), 2u);
  EXPECT_EQ(block.substr(block.size() - 2), std::string("\0\0", 2));
  EXPECT_EQ(src->pathDelimiter(), '/');
}

TEST(LiveSystem, VersionRecordIsLinuxWithTheKernelNumbers) {
  auto v = plat::makeLiveSystemSource()->versionRecord();
  ASSERT_TRUE(v);
  EXPECT_EQ(v->platformId, plat::kLinuxPlatformId);
  utsname u{};
  ASSERT_EQ(uname(&u), 0);
  std::istringstream in(u.release);
  unsigned major = 0;
  in >> major;
  EXPECT_EQ(v->major, major);
}

TEST(LiveSystem, SpecialFoldersFollowXdgAndExistOnly) {
  fs::path home = freshDir("qz-home");
  fs::create_directories(home / "Desktop");
  fs::create_directories(home / "cfg");
  std::ofstream(home / "cfg" / "user-dirs.dirs") << "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
  fs::create_directories(home / "Papers");
  ScopedEnv h("HOME", home.string());
  ScopedEnv c("XDG_CONFIG_HOME", (home / "cfg").string());
  auto src = plat::makeLiveSystemSource();
  EXPECT_EQ(src->specialFolder(0), (home / "Desktop").string());
  EXPECT_EQ(src->specialFolder(16), (home / "Desktop").string());
  EXPECT_EQ(src->specialFolder(5), (home / "Papers").string());
  EXPECT_EQ(src->specialFolder(26), (home / "cfg").string());
  EXPECT_EQ(src->specialFolder(21), std::nullopt);  // no Templates folder
  EXPECT_EQ(src->specialFolder(10), std::nullopt);  // the recycle bin has no Linux counterpart
  fs::remove_all(home);
}

// hostname(5): blank and comment lines are passed over; the first other
// line, trimmed, is the name. A file without one configures nothing.
TEST(LiveRegistry, ConfiguredComputerName) {
  const fs::path dir = freshDir("qz-hostname");
  struct {
    const char* text;
    const char* name;
  } cases[] = {
      {"office-pc\n", "office-pc"},
      {"# Written by the installer\noffice-pc\n", "office-pc"},
      {"\n   \n\t# indented comment\n  configured-name-longer-than-fifteen \nsecond line\n",
       "configured-name-longer-than-fifteen"},
      {"no-line-end", "no-line-end"},
      // A byte-order mark first is no part of the name, nor of a comment.
      {"\xEF\xBB\xBFmarked-pc\r\n", "marked-pc"},
      {"\xEF\xBB\xBF# marked comment\nafter-comment\n", "after-comment"},
      {"\xEF\xBB\xBF\n", ""},
      {"# only a comment\n\n", ""},
      {"", ""},
  };
  char running[256] = {};
  ASSERT_EQ(gethostname(running, sizeof running - 1), 0);
  for (const auto& c : cases) {
    std::ofstream(dir / "hostname", std::ios::trunc) << c.text;
    plat::MemoryHive hive(false);
    plat::mountComputerNameFrom(hive.root(), (dir / "hostname").string());
    plat::Registry reg(hive);
    if (*c.name) {
      ASSERT_TRUE(reg.openKeyReadOnly("SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName")) << c.text;
      EXPECT_EQ(reg.readString("ComputerName"), c.name);
    } else {
      EXPECT_TRUE(hive.root().subkeys.empty()) << c.text;
    }
    EXPECT_EQ(plat::liveComputerName((dir / "hostname").string()), *c.name ? c.name : running) << c.text;
  }
  plat::RegKey none;
  plat::mountComputerNameFrom(none, (dir / "missing").string());
  EXPECT_TRUE(none.subkeys.empty());
  EXPECT_EQ(plat::liveComputerName((dir / "missing").string()), running);
  fs::remove_all(dir);
}

TEST(LiveDrives, RootIsDriveCWithItsStatvfsFigures) {
  auto src = plat::makeLiveDriveSource();
  auto roots = src->logicalDriveStrings();
  ASSERT_TRUE(roots);
  ASSERT_FALSE(roots->empty());
  EXPECT_EQ(roots->front(), "C:\\");
  EXPECT_EQ(src->mountPoint("C:\\"), "/");
  EXPECT_EQ(src->driveType("A:\\"), plat::kDriveNoRootDir);  // A: and B: are never given

  struct statvfs st{};
  ASSERT_EQ(statvfs("/", &st), 0);
  auto ex = src->diskFreeSpaceEx("C:\\");
  ASSERT_TRUE(ex);
  EXPECT_EQ(ex->totalBytes, uint64_t{st.f_blocks} * st.f_frsize);
  auto clusters = src->diskFreeSpace("C:\\");
  ASSERT_TRUE(clusters);
  EXPECT_EQ(uint64_t{clusters->sectorsPerCluster} * clusters->bytesPerSector, st.f_frsize);

  // File-system name as /proc/mounts gives it for "/" (the last entry wins).
  std::ifstream mounts("/proc/mounts");
  std::string dev, point, type, rest, rootType;
  while (mounts >> dev >> point >> type && std::getline(mounts, rest))
    if (point == "/") rootType = type;
  auto vol = src->volumeInformation("C:\\");
  ASSERT_TRUE(vol);
  EXPECT_EQ(vol->fileSystem, rootType);
  EXPECT_EQ(vol->maxComponentLength, st.f_namemax);
}

// A chroot without /proc has no mount table; the root folder is still C:.
TEST(LiveDrives, WithoutAMountTableTheRootFolderIsStillDriveC) {
  plat::LiveRoots noProc;
  noProc.proc = "/nonexistent";
  auto src = plat::makeLiveDriveSource(noProc);
  auto roots = src->logicalDriveStrings();
  ASSERT_TRUE(roots);
  ASSERT_FALSE(roots->empty());
  EXPECT_EQ(roots->front(), "C:\\");
  EXPECT_EQ(src->driveType("C:\\"), plat::kDriveFixed);
  struct statvfs st{};
  ASSERT_EQ(statvfs("/", &st), 0);
  auto ex = src->diskFreeSpaceEx("C:\\");
  ASSERT_TRUE(ex);
  EXPECT_EQ(ex->totalBytes, uint64_t{st.f_blocks} * st.f_frsize);
}

// A drive keeps the sign it was listed with until the next listing, even
// when a mount comes or goes in between.
TEST(LiveDrives, SignsFollowTheLastListing) {
  plat::LiveRoots roots;
  roots.proc = (fs::temp_directory_path() / ("qz-proc-" + std::to_string(::getpid()))).string();
  fs::create_directories(fs::path(roots.proc) / "self");
  const fs::path table = fs::path(roots.proc) / "self" / "mountinfo";
  const std::string root = "28 1 254:0 / / rw - ext4 /dev/vda rw\n";
  const std::string data = "40 28 254:16 / /srv/data rw - ext4 /dev/vdb rw\n";
  const std::string apps = "41 28 254:32 / /opt/apps rw - ext4 /dev/vdc rw\n";
  std::ofstream(table) << root << data;
  auto src = plat::makeLiveDriveSource(roots);
  ASSERT_TRUE(src->logicalDriveStrings());
  EXPECT_EQ(src->mountPoint("D:\\"), "/srv/data");

  std::ofstream(table) << root << data << apps;  // "/opt/apps" sorts first
  EXPECT_EQ(src->mountPoint("D:\\"), "/srv/data");
  EXPECT_NE(src->mountPoint("E:\\"), "/srv/data");

  ASSERT_TRUE(src->logicalDriveStrings());
  EXPECT_EQ(src->mountPoint("D:\\"), "/opt/apps");
  EXPECT_EQ(src->mountPoint("E:\\"), "/srv/data");
  fs::remove_all(roots.proc);
}

}  // namespace
