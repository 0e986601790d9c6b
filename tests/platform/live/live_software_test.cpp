#include "platform/live/live_software.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/registry.h"

namespace fs = std::filesystem;
using plat::RegKey;

namespace {

RegKey* uninstallKey(plat::MemoryHive& hive) { return hive.find("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"); }

std::map<std::string, std::string> valuesOf(const RegKey& key) {
  std::map<std::string, std::string> out;
  for (const auto& v : key.values) out[v.name] = v.data;
  return out;
}

// A dpkg admin folder in a fresh temporary folder, removed afterwards.
class DpkgAdminDir : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qz-dpkg-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "info");
  }
  void TearDown() override { fs::remove_all(dir_); }

  void touchList(const std::string& file, time_t mtime) {
    fs::path p = dir_ / "info" / file;
    std::ofstream(p) << "/.\n/usr\n";
    struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
  }

  fs::path dir_;
};

}  // namespace

TEST(ParseDpkgStatus, HostileStanzas) {
  std::ifstream in(std::string(QZ_FIXTURES_DIR) + "/dpkg/status", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(text.empty());
  auto pkgs = plat::parseDpkgStatus(text);
  ASSERT_EQ(pkgs.size(), 7u);
  // Continuation lines never count as fields, and only the synopsis of a
  // long description is kept.
  EXPECT_EQ(pkgs[0].name, "alpha");
  EXPECT_EQ(pkgs[0].version, "1.2-3");
  EXPECT_EQ(pkgs[0].synopsis, "first tool — «ünïcödé» 日本語");
  EXPECT_EQ(pkgs[0].maintainer, "Jörg Ærøskøbing <joerg@example.org>");
  EXPECT_EQ(pkgs[1].source, "beta-src");
  EXPECT_EQ(pkgs[1].multiArch, "same");
  EXPECT_EQ(pkgs[5].name, "x=y");
  EXPECT_EQ(pkgs[5].version, "2:0.5~rc1");
  // The last stanza has no final line end.
  EXPECT_EQ(pkgs[6].name, "nodesc");
  EXPECT_EQ(pkgs[6].version, "1");
  EXPECT_EQ(pkgs[6].status, "install ok triggers-pending");
}

TEST(IsInstalledState, FilesOnDiskCount) {
  EXPECT_TRUE(plat::isInstalledState("install ok installed"));
  EXPECT_TRUE(plat::isInstalledState("install ok half-configured"));
  EXPECT_TRUE(plat::isInstalledState("install ok triggers-awaited"));
  EXPECT_TRUE(plat::isInstalledState("hold ok unpacked"));
  EXPECT_FALSE(plat::isInstalledState("deinstall ok config-files"));
  EXPECT_FALSE(plat::isInstalledState("purge ok not-installed"));
  EXPECT_FALSE(plat::isInstalledState("install reinstreq half-installed"));
  EXPECT_FALSE(plat::isInstalledState(""));
}

TEST_F(DpkgAdminDir, InstalledPackagesBecomeUninstallEntries) {
  fs::copy_file(fs::path(QZ_FIXTURES_DIR) / "dpkg" / "status", dir_ / "status");
  touchList("alpha.list", 1709640000);          // 2024-03-05 12:00 UTC
  touchList("libbeta:amd64.list", 1701345600);  // 2023-11-30
  touchList("libbeta:i386.list", 1735819200);   // 2025-01-02
  touchList("nodesc.list", 1709640000);
  plat::MemoryHive root;
  plat::mountSoftware(root.root(), dir_.string(), "/");
  RegKey* uninstall = uninstallKey(root);
  ASSERT_NE(uninstall, nullptr);

  std::vector<std::string> names;
  for (const auto& k : uninstall->subkeys) names.push_back(k->name);
  EXPECT_EQ(names, (std::vector<std::string>{"alpha:amd64", "libbeta:amd64", "libbeta:i386", "x=y:all",
                                             "nodesc:amd64"}));

  using Values = std::map<std::string, std::string>;
  EXPECT_EQ(valuesOf(*uninstall->subkeys[0]),
            (Values{{"DisplayName", "alpha - first tool — «ünïcödé» 日本語"},
                    {"DisplayVersion", "1.2-3"},
                    {"InstallDate", "20240305"},
                    {"InstallLocation", "/"},
                    {"InstallSource", "alpha"},
                    {"Publisher", "Jörg Ærøskøbing <joerg@example.org>"}}));
  // Installed for two architectures: the names must differ.
  EXPECT_EQ(valuesOf(*uninstall->subkeys[1]).at("DisplayName"), "libbeta:amd64 - beta library");
  EXPECT_EQ(valuesOf(*uninstall->subkeys[1]).at("InstallDate"), "20231130");
  EXPECT_EQ(valuesOf(*uninstall->subkeys[1]).at("InstallSource"), "beta-src");
  EXPECT_EQ(valuesOf(*uninstall->subkeys[2]).at("DisplayName"), "libbeta:i386 - beta library");
  EXPECT_EQ(valuesOf(*uninstall->subkeys[2]).at("InstallDate"), "20250102");
  // No list file: no install date at all rather than a made-up one.
  Values xy = valuesOf(*uninstall->subkeys[3]);
  EXPECT_EQ(xy.at("DisplayName"), "x=y - name with an equals sign = and more");
  EXPECT_EQ(xy.at("Publisher"), "=Equals= <eq@example.org>");
  EXPECT_EQ(xy.count("InstallDate"), 0u);
  EXPECT_EQ(valuesOf(*uninstall->subkeys[4]).at("DisplayName"), "nodesc");
  for (const auto& k : uninstall->subkeys)
    for (const auto& v : k->values) EXPECT_EQ(v.type, plat::RegType::Sz) << k->name << " " << v.name;
}

TEST_F(DpkgAdminDir, MissingDatabaseGivesNoKey) {
  plat::MemoryHive root;
  plat::mountSoftware(root.root(), dir_.string(), "/");
  EXPECT_EQ(uninstallKey(root), nullptr);
}

TEST_F(DpkgAdminDir, UnreadableDatabaseGivesAFailingEntry) {
  fs::create_directory(dir_ / "status");  // exists, but reading it fails even for root
  plat::MemoryHive root;
  plat::mountSoftware(root.root(), dir_.string(), "/");
  RegKey* uninstall = uninstallKey(root);
  ASSERT_NE(uninstall, nullptr);
  ASSERT_EQ(uninstall->subkeys.size(), 1u);
  const plat::RegValue* name = uninstall->subkeys[0]->value("DisplayName");
  ASSERT_NE(name, nullptr);
  EXPECT_NE(name->failure.find("Cannot read the package database " + (dir_ / "status").string()),
            std::string::npos)
      << name->failure;
}
