/*
 * Checks TMachine, which GetInfo fills from the system clock and names, the registry's BIOS and
 * device-class keys, and the management classes. WriteSection then writes these as a MACHINE
 * section of fifteen lines. The wmiSwitch argument of 0 turns the management queries off. Each
 * fixture is a JSON computer of a given kind, and the kind picks which registry keys hold the BIOS
 * and computer-kind values. The last test compares the section with this computer's uptime and DMI
 * files.
 */
#include "collect/ksi_machine.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>

#include "platform/common/text.h"
#include "sysinfo_fixture.h"

using namespace sysinfo_test;

namespace {

// An NT-like computer (kind 7) with every source answering.
json ntComputer() {
  // Win32_ComputerSystem's user and Win32_BIOS's version differ from the system's user and the
  // registry's version, so the tests see which one wins. The tick count is in milliseconds.
  return json::parse(R"({
    "system": {"now": "2024-03-05 07:08:09", "computerName": "WS-0042", "userName": "bob"},
    "machine": {"tickCount": 93605000},
    "registry": {"HKLM": {
      "HARDWARE\\DESCRIPTION\\System": {"values": {
        "Identifier": "AT/AT COMPATIBLE",
        "SystemBiosVersion": {"type": "multi_sz", "data": ["ACME - 1072009", "BIOS Date: 01/07/09"]},
        "SystemBiosDate": "01/07/09"}},
      "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E966-E325-11CE-BFC1-08002BE10318}": {"values": {"Class": "Computer"}},
      "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E966-E325-11CE-BFC1-08002BE10318}\\0000": {"values": {
        "DriverDesc": "ACPI Uniprocessor PC"}}
    }},
    "wmi": {"classes": {
      "Win32_ComputerSystemProduct": [{"IdentifyingNumber": "SN-123", "Vendor": "Acme", "Name": "Box 9", "Version": "1.0"}],
      "Win32_ComputerSystem": [{"UserName": "DOM\\alice "}],
      "Win32_BIOS": [{"BIOSVersion": ["ACME - 2", "V2"], "Version": "ACME - 1"}]
    }}
  })");
}

// Runs GetInfo with the given switch on a fresh TMachine and returns its written section. Indexes
// 0 and 14 are the tags.
ScanText machineSection(TestComputer& pc, int wmiSwitch = 1) {
  TMachine m(pc.ctx);
  m.GetInfo(wmiSwitch);
  ScanText text;
  m.WriteSection(text);
  return text;
}

}  // namespace

TEST(TMachine, NTLikeComputerWithManagementQueries) {
  TestComputer pc(ntComputer(), 7);
  // 93605000 ms is 93605 s, that is 1 day, 2 hours and 5 seconds. So the boot time is 2024-03-05
  // 07:08:09 minus that, written day first as 04/03/2024 05:08:04. The user comes from the
  // management row with its trailing blank gone, and the BIOS version from its first string.
  EXPECT_EQ(machineSection(pc), (ScanText{"<MACHINE>",
                                          "=WS-0042",
                                          "=alice",
                                          "=AT/AT COMPATIBLE",
                                          "=ACME - 2",
                                          "=01/07/09",
                                          "=",
                                          "=04/03/2024 05:08:04",
                                          "=1 Day, 2 Hours, 0 Minutes, 5 Seconds.",
                                          "=ACPI Uniprocessor PC",
                                          "=SN-123",
                                          "=Acme",
                                          "=Box 9",
                                          "=1.0",
                                          "</MACHINE>"}));
  EXPECT_TRUE(pc.errors.boxes.empty());
}

TEST(TMachine, UpTimeIsRoundedHalfToEvenAndNeverWraps) {
  struct Case {
    uint64_t ticks;
    const char* bootLine;
    const char* upLine;
  };
  const Case cases[] = {
      {3724500, "=05/03/2024 06:06:04", "=1 Hour, 2 Minutes, 4 Seconds."},
      {3725500, "=05/03/2024 06:06:03", "=1 Hour, 2 Minutes, 6 Seconds."},
      // 60 days: a 32-bit millisecond count would have wrapped after 49.7.
      {5184000000ull, "=05/01/2024 07:08:09", "=1 Month, 4 Weeks, 1 Day, 0 Hours, 0 Minutes, 0 Seconds."},
  };
  for (const auto& c : cases) {
    json j = ntComputer();
    j["machine"]["tickCount"] = c.ticks;
    TestComputer pc(j, 7);
    ScanText text = machineSection(pc);
    EXPECT_EQ(text.at(7), c.bootLine) << c.ticks;
    EXPECT_EQ(text.at(8), c.upLine) << c.ticks;
  }
}

TEST(TMachine, FailingBootClockGivesZeroesWithoutABox) {
  json j = ntComputer();
  // A failing tick count leaves both times zero, raises no box and stops nothing else.
  j["machine"]["tickCount"] = {{"fail", "no clock"}};
  TestComputer pc(j, 7);
  TMachine m(pc.ctx);
  m.GetInfo(1);
  EXPECT_EQ(m.LastBoot, 0);
  EXPECT_EQ(m.SystemUpTime, 0);
  EXPECT_EQ(m.Name, "WS-0042");
  EXPECT_TRUE(pc.errors.boxes.empty());
}

TEST(TMachine, ManagementUserNameTakesTheTextAfterTheFirstBackslash) {
  struct Case {
    json value;
    const char* user;
  };
  const Case cases[] = {
      {"DOM\\bob ", "bob"}, {"bob", "bob"}, {"A\\B\\C", "B\\C"}, {"", "root"}, {"   ", "root"}, {nullptr, "root"},
  };
  for (const auto& c : cases) {
    json j = ntComputer();
    j["system"]["userName"] = "root";
    j["wmi"]["classes"]["Win32_ComputerSystem"] = json::array({{{"UserName", c.value}}});
    TestComputer pc(j, 7);
    EXPECT_EQ(machineSection(pc).at(2), std::string("=") + c.user) << c.value.dump();
  }
  json two = ntComputer();
  // With two rows, the last one's user wins.
  two["wmi"]["classes"]["Win32_ComputerSystem"] = json::parse(R"([{"UserName": "D\\first"}, {"UserName": "D\\last"}])");
  TestComputer pc(two, 7);
  EXPECT_EQ(machineSection(pc).at(2), "=last");
}

TEST(TMachine, WmiSwitchZeroLeavesTheProductLinesEmpty) {
  TestComputer pc(ntComputer(), 7);
  ScanText text = machineSection(pc, 0);
  EXPECT_EQ(text.at(2), "=bob");
  EXPECT_EQ(text.at(4), "=ACME - 1072009");  // from the registry
  // Entries 10 to 13 need the management queries.
  for (int line : {10, 11, 12, 13}) EXPECT_EQ(text.at(line), "=") << line;
}

TEST(TMachine, UnavailableManagementServiceEmptiesTheBiosVersionAndProductLines) {
  json j = ntComputer();
  // No management service at all.
  j["wmi"] = nullptr;
  TestComputer pc(j, 7);
  ScanText text = machineSection(pc);
  EXPECT_EQ(text.at(2), "=bob");
  // The BIOS version line is empty here, not the registry's value that switch 0 gives.
  EXPECT_EQ(text.at(4), "=");
  for (int line : {10, 11, 12, 13}) EXPECT_EQ(text.at(line), "=") << line;
  // The section keeps all fifteen lines.
  EXPECT_EQ(text.size(), 15u);
}

TEST(TMachine, BiosVersionSources) {
  struct Case {
    json bios;
    const char* line;
  };
  const Case cases[] = {
      {json::parse(R"([{"BIOSVersion": ["V1", "V2"], "Version": "X"}])"), "=V1"},
      {json::parse(R"([{"BIOSVersion": "Not Available", "Version": "X"}])"), "=X"},
      {json::parse(R"([{"BIOSVersion": "not available", "Version": "X"}])"), "=not available"},
      {json::parse(R"([{"BIOSVersion": null, "Version": "X"}])"), "="},
  };
  for (const auto& c : cases) {
    json j = ntComputer();
    j["wmi"]["classes"]["Win32_BIOS"] = c.bios;
    TestComputer pc(j, 7);
    EXPECT_EQ(machineSection(pc).at(4), c.line) << c.bios.dump();
  }
}

TEST(TMachine, SystemBiosVersionIsTakenOnlyFromASmallRawValue) {
  const std::string big(300, 'x');
  struct Case {
    json value;
    const char* copyright;
  };
  // Only a raw multi_sz or binary value is taken, and only while small. A plain string or a
  // 300-character list leaves BIOSCopyright empty, with no box.
  const Case cases[] = {
      {json::parse(R"({"type": "multi_sz", "hex": "41 00 42 00 00"})"), "A"},
      {json::parse(R"({"type": "binary", "data": "RAW"})"), "RAW"},
      {json::parse(R"({"type": "sz", "data": "TEXT"})"), ""},
      {json{{"type", "multi_sz"}, {"data", json::array({big})}}, ""},
  };
  for (const auto& c : cases) {
    json j = ntComputer();
    j["registry"]["HKLM"]["HARDWARE\\DESCRIPTION\\System"]["values"]["SystemBiosVersion"] = c.value;
    TestComputer pc(j, 7);
    TMachine m(pc.ctx);
    // Switch 0, so no management value can replace the registry's.
    m.GetInfo(0);
    EXPECT_EQ(m.BIOSCopyright, c.copyright) << c.value.dump();
    EXPECT_EQ(m.BIOSDate, "01/07/09");
    EXPECT_TRUE(pc.errors.boxes.empty());
  }
}

TEST(TMachine, BiosKeyByWindowsKind) {
  json j = ntComputer();
  j["registry"]["HKLM"]["Enum\\Root\\*PNP0C01\\0000"] =
      json::parse(R"({"values": {"BIOSName": "Award", "BIOSDate": "12/31/99", "BIOSVersion": "4.51 PG"}})");
  // Kinds 0 (later NT versions) and the 9x kinds read the Enum key.
  for (uint8_t kind : {0, 1, 4, 8}) {
    TestComputer pc(j, kind);
    TMachine m(pc.ctx);
    m.GetInfo(0);
    EXPECT_EQ(m.BIOSName, "Award") << int(kind);
    EXPECT_EQ(m.BIOSCopyright, "4.51 PG") << int(kind);
  }
  // These kinds read the Identifier of HARDWARE\DESCRIPTION\System instead.
  for (uint8_t kind : {5, 6, 7, 9}) {
    TestComputer pc(j, kind);
    TMachine m(pc.ctx);
    m.GetInfo(0);
    EXPECT_EQ(m.BIOSName, "AT/AT COMPATIBLE") << int(kind);
  }
}

TEST(TMachine, ReadOnlyWorkReadsAKeyThatRefusesWriteAccess) {
  json j = ntComputer();
  // The key refuses write access, yet reading must still succeed.
  j["registry"]["HKLM"]["HARDWARE\\DESCRIPTION\\System"]["writable"] = false;
  TestComputer pc(j, 7);
  TMachine m(pc.ctx);
  m.GetInfo(0);
  EXPECT_EQ(m.BIOSName, "AT/AT COMPATIBLE");
  EXPECT_EQ(m.BIOSDate, "01/07/09");
}

TEST(TMachine, ComputerKindFollowsTheDeviceClassRoot) {
  // XP is not IsWinNT: it looks under Services\Class, where there is none.
  TestComputer xp(ntComputer(), 9);
  EXPECT_EQ(machineSection(xp).at(9), "=");

  json j = ntComputer();
  j["registry"]["HKLM"]["SYSTEM\\CurrentControlSet\\Services\\Class\\Computer"] =
      json::parse(R"({"values": {"Class": "Computer", "Link": "computer"}})");
  j["registry"]["HKLM"]["SYSTEM\\CurrentControlSet\\Services\\Class\\Computer\\0000"] =
      json::parse(R"({"values": {"DriverDesc": "Standard PC"}})");
  // Kind 0 finds the Computer class under Services\Class and writes its driver description.
  TestComputer kind0(j, 0);
  EXPECT_EQ(machineSection(kind0).at(9), "=Standard PC");
}

TEST(TMachine, WrongTypedIdentifierEndsGetInfoWithOneBox) {
  json j = ntComputer();
  // A number where Identifier should be text.
  j["registry"]["HKLM"]["HARDWARE\\DESCRIPTION\\System"]["values"]["Identifier"] = 7;
  TestComputer pc(j, 7);
  ScanText text = machineSection(pc);
  // One box, and GetInfo stops there. The name, read before, is kept, and later values stay empty.
  EXPECT_EQ(pc.errors.boxes, (Boxes{{"TMachine.GetInfo", "Invalid data type for 'Identifier'"}}));
  EXPECT_EQ(text.at(1), "=WS-0042");
  EXPECT_EQ(text.at(9), "=");   // the computer kind was not read
  EXPECT_EQ(text.at(10), "=");  // nor the management queries
  EXPECT_EQ(text.size(), 15u);
}

TEST(TMachine, KeyboardTogglesTestTheToggleBit) {
  json j = ntComputer();
  // Only bit 0 counts: 1 and 0x81 give true, and 0x80 alone gives false.
  j["machine"]["keyboard"] = {{"capsLock", 1}, {"numLock", 0x81}, {"scrollLock", 0x80}};
  TestComputer pc(j, 7);
  TMachine m(pc.ctx);
  m.GetInfo(0);
  EXPECT_TRUE(m.CapsLock);
  EXPECT_TRUE(m.NumLock);
  EXPECT_FALSE(m.ScrollLock);
}

TEST(TMachineLive, SectionMatchesThisComputer) {
  TestComputer pc = TestComputer::live();
  TMachine m(pc.ctx);
  m.GetInfo(1);
  EXPECT_TRUE(pc.errors.boxes.empty());
  ScanText text;
  m.WriteSection(text);
  ASSERT_EQ(text.size(), 15u);
  // No written line may hold a newline.
  for (const auto& line : text) EXPECT_EQ(line.find('\n'), std::string::npos) << line;

  EXPECT_EQ(text.at(1), "=" + testsupport::thisComputerName());

  std::ifstream uptime("/proc/uptime");
  double seconds = 0;
  ASSERT_TRUE(uptime >> seconds);
  // Uptime must be within 2 seconds of /proc/uptime.
  EXPECT_NEAR(m.SystemUpTime, seconds, 2.0);

  std::string chassis;
  // Without a DMI chassis type, the computer kind is the uname machine name followed by " PC".
  if (!plat::readTextFile("/sys/class/dmi/id/chassis_type", chassis)) {
    utsname u{};
    ASSERT_EQ(uname(&u), 0);
    EXPECT_EQ(text.at(9), std::string("=") + u.machine + " PC");
  }

  std::string vendor;
  // Vendor and BIOS version are checked against the trimmed DMI files. An unreadable file expects
  // an empty line.
  if (plat::readTextFile("/sys/class/dmi/id/sys_vendor", vendor))
    EXPECT_EQ(text.at(11), "=" + plat::trimAnsi(vendor));
  else
    EXPECT_EQ(text.at(11), "=");
  std::string biosVersion;
  if (plat::readTextFile("/sys/class/dmi/id/bios_version", biosVersion))
    EXPECT_EQ(text.at(4), "=" + plat::trimAnsi(biosVersion));
  else
    EXPECT_EQ(text.at(4), "=");
}
