#include "collect/ksi_software.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "platform/live/live_software.h"
#include "support/test_computer.h"

using testsupport::TestComputer;

namespace {

// The uninstall key may not be written: the reader asks for read access only.
std::string uninstallEntries(const std::string& entries) {
  return R"({"registry": {"HKLM": {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall": {"writable": false}, )" +
         entries + "}}}";
}

TestComputer computerWith(const std::string& entries) {
  return TestComputer(nlohmann::ordered_json::parse(uninstallEntries(entries)));
}

ScanText section(const TSoftware& s) {
  ScanText text;
  s.WriteSection(text);
  return text;
}

}  // namespace

TEST(TSoftware, NoUninstallKeyGivesAnEmptySection) {
  TestComputer pc(nlohmann::ordered_json::parse(R"({"registry": {"HKLM": {"SOFTWARE\\Microsoft": {}}}})"));
  TSoftware s(pc.ctx);
  s.GetInfo();
  EXPECT_EQ(section(s), (ScanText{"<SOFTWARE>", "</SOFTWARE>"}));
  EXPECT_TRUE(pc.errors.boxes.empty());
}

TEST(TSoftware, ListsVisibleEntriesNineLinesEachInKeyOrder) {
  auto pc = computerWith(R"(
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zed": {"writable": false, "values": {
      "DisplayName": "Zed Editor", "DisplayVersion": "1.0", "InstallDate": "20230102",
      "InstallLocation": {"type": "expand_sz", "data": "%ProgramFiles%\\Zed"}, "InstallSource": "D:\\",
      "ProductID": "PID-1", "Publisher": "Zed Inc", "RegCompany": "ACME", "RegOwner": "Ann",
      "UninstallString": "zed /u"}},
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Hidden": {"values": {"DisplayName": "Hidden", "SystemComponent": 1}},
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Shown": {"values": {"DisplayName": "Shown", "SystemComponent": 0}},
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KB123": {"values": {"DisplayVersion": "9"}},
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Locked": {"values": {"DisplayName": "Locked"}, "openable": false},
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Again": {"values": {"DisplayName": "Zed Editor", "Publisher": "Other"}},
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Odd": {"values": {"DisplayName": "Eq=uals\r\nnext", "DisplayVersion": ""}}
  )");
  TSoftware s(pc.ctx);
  s.GetInfo();
  EXPECT_TRUE(pc.errors.boxes.empty());
  EXPECT_EQ(section(s), (ScanText{"<SOFTWARE>",
                                  "=Zed Editor", "=1.0", "=20230102", "=%ProgramFiles%\\Zed", "=D:\\", "=PID-1",
                                  "=Zed Inc", "=ACME", "=Ann",
                                  "=Shown", "=", "=", "=", "=", "=", "=", "=", "=",
                                  "=Zed Editor", "=", "=", "=", "=", "=", "=Other", "=", "=",
                                  "=Eq=uals  next", "=", "=", "=", "=", "=", "=", "=", "=",
                                  "</SOFTWARE>"}));
}

TEST(TSoftware, GetInfoRefillsTheList) {
  auto pc = computerWith(R"("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\A": {"values": {"DisplayName": "A"}})");
  TSoftware s(pc.ctx);
  s.GetInfo();
  s.GetInfo();
  EXPECT_EQ(s.Installed.size(), 9u);
}

// A value that cannot be read ends the listing with one box; the programs
// before it stay whole and the failing one leaves no partial record.
TEST(TSoftware, ReadErrorEndsTheListingWithoutAPartialRecord) {
  struct Case {
    const char* badValues;
    const char* message;
  };
  const Case cases[] = {
      {R"("DisplayVersion": "2.0", "InstallDate": 20240101)", "Invalid data type for 'InstallDate'"},
      {R"("DisplayVersion": "2.0", "Publisher": {"type": "multi_sz", "data": ["a", "b"]})", "Invalid data type for 'Publisher'"},
      {R"("RegOwner": {"type": "binary", "hex": "00 01"})", "Invalid data type for 'RegOwner'"},
      {R"("SystemComponent": "1")", "Invalid data type for 'SystemComponent'"},
      {R"("InstallSource": {"type": "sz", "data": "x", "fail": "Failed to get data for 'InstallSource'"})",
       "Failed to get data for 'InstallSource'"},
  };
  for (const auto& c : cases) {
    auto pc = computerWith(std::string(R"(
      "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\One": {"values": {"DisplayName": "One", "DisplayVersion": "1.0"}},
      "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Two": {"values": {"DisplayName": "Two", )") +
                           c.badValues + R"(}},
      "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Three": {"values": {"DisplayName": "Three"}})");
    TSoftware s(pc.ctx);
    s.GetInfo();
    ASSERT_EQ(pc.errors.boxes.size(), 1u) << c.message;
    EXPECT_EQ(pc.errors.boxes[0].caption, "Software List");
    EXPECT_EQ(pc.errors.boxes[0].text, c.message);
    EXPECT_EQ(section(s), (ScanText{"<SOFTWARE>", "=One", "=1.0", "=", "=", "=", "=", "=", "=", "=", "</SOFTWARE>"}))
        << c.message;
  }
}

// The package database of this computer mounted where the reader looks.
TEST(TSoftware, UnreadablePackageDatabaseIsReportedOnce) {
  namespace fs = std::filesystem;
  fs::path admin = fs::temp_directory_path() / ("qz-software-" + std::to_string(::getpid()));
  fs::remove_all(admin);
  fs::create_directories(admin / "status");  // a folder: opening works, reading fails
  TestComputer pc(nlohmann::ordered_json::object());
  plat::mountSoftware(pc.platform->hive(plat::Hive::LocalMachine).root(), admin.string(), "/");
  TSoftware s(pc.ctx);
  s.GetInfo();
  fs::remove_all(admin);
  ASSERT_EQ(pc.errors.boxes.size(), 1u);
  EXPECT_EQ(pc.errors.boxes[0].caption, "Software List");
  EXPECT_EQ(pc.errors.boxes[0].text.rfind("Cannot read the package database ", 0), 0u) << pc.errors.boxes[0].text;
  EXPECT_EQ(section(s), (ScanText{"<SOFTWARE>", "</SOFTWARE>"}));
}

// Live: one record per package whose files dpkg reports on this computer.
TEST(TSoftwareLive, OneRecordPerInstalledPackage) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(
      ::popen("dpkg-query -W -f='${db:Status-Status}\\n' 2>/dev/null", "r"), ::pclose);
  if (!pipe) GTEST_SKIP() << "dpkg-query cannot be run";
  size_t expected = 0;
  char line[256];
  while (std::fgets(line, sizeof line, pipe.get())) {
    std::string state(line);
    while (!state.empty() && (state.back() == '\n' || state.back() == '\r')) state.pop_back();
    if (state == "installed" || state == "unpacked" || state == "half-configured" || state == "triggers-awaited" ||
        state == "triggers-pending")
      ++expected;
  }
  if (expected == 0) GTEST_SKIP() << "no dpkg package database on this computer";

  TestComputer pc = TestComputer::live();
  TSoftware s(pc.ctx);
  s.GetInfo();
  EXPECT_TRUE(pc.errors.boxes.empty());
  ASSERT_EQ(s.Installed.size() % 9, 0u);
  EXPECT_EQ(s.Installed.size() / 9, expected);
  for (size_t i = 0; i < s.Installed.size(); i += 9) EXPECT_FALSE(s.Installed[i].empty()) << "record " << i / 9;
}
