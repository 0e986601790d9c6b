/*
 * Tests the operating-system, NT-specific and time-zone collectors on test computers built from
 * JSON. The JSON holds a version record, an extended version record, a current time zone and an
 * HKLM registry. `runOs` calls `GetInfo`, then `WriteSection`, and keeps the 14-line `<OS>`
 * section, the folder list and the error boxes. The tests cover product naming per kind and
 * platform, the profile folder, the fallback from the extended record to the registry, and
 * failures that raise one box without stopping the other parts. They also cover zone transitions
 * for the current year and matching the current zone against registry zone keys; live tests
 * compare results with `os-release`, `uname` and `/etc/localtime`.
 */
#include "collect/ksi_os.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <cstdio>

#include "platform/common/text.h"
#include "platform/live/time_zone_rules.h"
#include "platform/os_source.h"
#include "sysinfo_fixture.h"

using namespace sysinfo_test;

namespace {

// The version table writes the product values under the NT key for kinds 5, 6, 7 and 9, and under
// the 9x key for every other kind.
const char* const kNTKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
const char* const k9xKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

json version(int platformId, int major, int minor, int build, const char* csd = "") {
  return {{"platformId", platformId}, {"major", major}, {"minor", minor}, {"build", build}, {"csd", csd}};
}

// Each date lists the fields in the order that `zoneKey` assigns them: year, month, weekday, day,
// hour and so on. With year 0, day 5 and weekday 0, the rule means the last Sunday of the month,
// so daylight time starts on 2024-03-31 at 02:00.
json cet() {
  return json::parse(R"({"bias": -60, "standardName": "CET", "standardBias": 0, "standardDate": [0,10,0,5,3,0,0,0],
                         "daylightName": "CEST", "daylightDate": [0,3,0,5,2,0,0,0], "daylightBias": -60})");
}

// Writes each byte as two upper-case hex digits followed by a space; the four-byte buffer holds
// "XX " and its terminating NUL.
std::string hexOf(const std::string& bytes) {
  std::string out;
  char buf[4];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  return out;
}

// A Time Zones subkey describing `zone`.
json zoneKey(const json& zone, const char* display) {
  // Turns the zone JSON into the binary record that the collector compares with the current zone.
  // Missing biases default to 0, while missing dates make `at` throw.
  plat::TimeZoneInformation tz;
  tz.bias = zone.value("bias", 0);
  tz.standardBias = zone.value("standardBias", 0);
  tz.daylightBias = zone.value("daylightBias", 0);
  auto st = [](const json& a) {
    plat::SystemTime t;
    // The pointers follow the field order, so element k of a date array fills the k-th field.
    uint16_t* f[] = {&t.wYear, &t.wMonth, &t.wDayOfWeek, &t.wDay, &t.wHour, &t.wMinute, &t.wSecond, &t.wMilliseconds};
    for (size_t k = 0; k < 8; ++k) *f[k] = a.at(k).get<uint16_t>();
    return t;
  };
  tz.standardDate = st(zone.at("standardDate"));
  tz.daylightDate = st(zone.at("daylightDate"));
  // Every key built here shares the MapID "2,10", so that value shows which key the collector
  // matched.
  return {{"values",
           {{"TZI", {{"type", "binary"}, {"hex", hexOf(plat::timeZoneRecordBytes(tz))}}},
            {"Std", zone.value("standardName", "")},
            {"Dlt", zone.value("daylightName", "")},
            {"Display", display},
            {"MapID", "2,10"}}}};
}

// A Windows 2000 workstation.
json win2000() {
  json j = json::parse(R"({
    "system": {"now": "2024-03-05 07:08:09", "version": {"platformId": 2, "major": 5, "minor": 0, "build": 2195,
               "csd": "Service Pack 4"},
               "folders": {"0": "C:\\Documents and Settings\\bob\\Desktop", "26": "C:\\Documents and Settings\\bob\\Application Data"},
               "windowsDirectory": "C:\\WINNT", "systemDirectory": "C:\\WINNT\\system32", "tempPath": "C:\\TEMP\\",
               "environment": ["=C:=C:\\", "PATH=C:\\WINNT"]},
    "os": {"versionEx": {"productType": 1, "suiteMask": 0, "servicePackMajor": 4, "servicePackMinor": 0}},
    "registry": {"HKLM": {
      "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion": {"values": {
        "ProductName": "Microsoft Windows 2000", "RegisteredOwner": "Bob", "RegisteredOrganization": "Acme",
        "ProductId": "51873-OEM-0012345-67890", "ProductKey": "ABCDE-FGHIJ", "ProgramFilesDir": "C:\\Program Files"}}
    }}
  })");
  // Added after parsing, so tests can edit or remove the zone through `j["os"]["timeZone"]`.
  j["os"]["timeZone"] = cet();
  return j;
}

struct OsRun {
  ScanText text;
  std::vector<std::string> folders;
  Boxes boxes;
};

// The `kind` argument sets the Windows kind of the test computer and so decides which registry
// roads the collector uses.
OsRun runOs(const json& j, uint8_t kind) {
  TestComputer pc(j, kind);
  TOperatingSystem os(pc.ctx);
  os.GetInfo();
  OsRun r;
  os.WriteSection(r.text);
  r.folders = os.Folders;
  r.boxes = pc.errors.boxes;
  return r;
}

}  // namespace

TEST(TOperatingSystem, Windows2000Workstation) {
  OsRun r = runOs(win2000(), 7);
  // Product type 1 in the extended record adds " Professional" to the product name and fills the
  // type line. The version, identity and service-pack fields follow in the order shown.
  EXPECT_EQ(r.text, (ScanText{"<OS>", "=Windows NT", "=Microsoft Windows 2000 Professional", "=5", "=0", "=2195",
                              "=51873-OEM-0012345-67890", "=ABCDE-FGHIJ", "=Bob", "=Acme", "=Professional", "=4", "=0",
                              "</OS>"}));
  EXPECT_TRUE(r.boxes.empty());
  ASSERT_EQ(r.folders.size(), 40u);
  EXPECT_EQ(r.folders.at(1), "ProgramFiles=C:\\Program Files");
  EXPECT_EQ(r.folders.at(7), "Windows=C:\\WINNT");
  EXPECT_EQ(r.folders.at(10), "AppData=C:\\Documents and Settings\\bob\\Application Data");
  // The folder list ends with the profile, which is the parent of the desktop folder.
  EXPECT_EQ(r.folders.back(), "Profile=C:\\Documents and Settings\\bob");
}

TEST(TOperatingSystem, VersionAndProductTypeTable) {
  struct Case {
    uint8_t kind;
    json version;
    json values;            // of the product key
    const char* options;    // ProductOptions "ProductType", or nullptr
    const char* line1;
    const char* line9;
  };
  const Case cases[] = {
      {9, version(2, 5, 1, 2600), {{"ProductName", "Microsoft Windows XP"}}, "WinNT", "=Microsoft Windows XP Professional",
       "=Professional"},
      {6, version(2, 4, 0, 1381), {{"ProductName", "Windows NT"}}, "WinNT", "=Windows NT Workstation", "=Workstation"},
      {6, version(2, 4, 0, 1381), {{"CurrentType", "Uniprocessor Free"}}, "WinNT", "=Uniprocessor Free Server",
       "=Workstation"},
      {6, version(2, 4, 0, 1381), {{"ProductName", "Windows NT"}}, "ServerNT", "=Windows NT Server", "=Server"},
      {6, version(2, 4, 0, 1381), {{"ProductName", "Windows NT"}}, "LanmanNT", "=Windows NT Advanced Server",
       "=Advanced Server"},
      {6, version(2, 4, 0, 1381), {{"ProductName", "Windows NT"}}, "winnt", "=Windows NT", "=Unknown"},
      {0, version(2, 6, 1, 7601), {{"ProductName", "Windows 7"}}, "WinNT", "=Windows 7 Workstation", "=Workstation"},
      {8, version(1, 4, 90, 3000), {{"Version", "Windows Millennium"}}, nullptr, "=Windows 98 ME", "=Unknown"},
      {4, version(1, 4, 10, 2222, "A"), {{"Version", "Windows 98"}}, nullptr, "=Windows 98 SE", "=Unknown"},
      {3, version(1, 4, 10, 1998), {{"Version", "Windows 98"}}, nullptr, "=Windows 98", "=Unknown"},
      {3, version(1, 4, 10, 1998), {{"VersionNumber", "4.10"}}, nullptr, "=Not Available", "=Unknown"},
  };
  for (const auto& c : cases) {
    json j = {{"system", {{"version", c.version}}}};
    const bool ntLike = c.kind == 5 || c.kind == 6 || c.kind == 7 || c.kind == 9;
    j["registry"]["HKLM"][ntLike ? kNTKey : k9xKey] = {{"values", c.values}};
    if (c.options)
      j["registry"]["HKLM"]["System\\CurrentControlSet\\Control\\ProductOptions"] = {{"values", {{"ProductType", c.options}}}};
    OsRun r = runOs(j, c.kind);
    // Index 2 is the product-name line, because index 0 holds the "<OS>" tag and index 1 the
    // platform.
    EXPECT_EQ(r.text.at(2), c.line1) << int(c.kind) << " " << c.values.dump();
    // Index 10 is the product-type line. Kinds outside the NT family always show "Unknown" here,
    // and so does an NT product type that differs from the known names only in case.
    EXPECT_EQ(r.text.at(10), c.line9) << int(c.kind) << " " << c.values.dump();
    EXPECT_TRUE(r.boxes.empty());
  }
}

TEST(TOperatingSystem, MissingProductKeyLeavesItsLinesEmpty) {
  json j = win2000();
  j["registry"] = json::object();
  OsRun r = runOs(j, 7);
  // Indexes 2, 6, 8 and 9 hold the product name, product id, owner and organisation, all of which
  // come from the missing key.
  for (int line : {2, 6, 8, 9}) EXPECT_EQ(r.text.at(line), "=") << line;
  // Seven folders taken from the registry drop out, so the list starts with the Windows folder.
  EXPECT_EQ(r.folders.size(), 33u);
  EXPECT_EQ(r.folders.front(), "Windows=C:\\WINNT");
  EXPECT_EQ(r.folders.back(), "Profile=C:\\Documents and Settings\\bob");
}

TEST(TOperatingSystem, PlatformAndBuildNumber) {
  struct Case {
    json version;
    const char* line0;
    const char* line4;
  };
  const Case cases[] = {
      {version(0, 3, 10, 0), "=Windows 3.1x", "=0"},
      {version(1, 4, 10, 0x040A08AE), "=Windows 9x", "=2222"},
      {version(2, 5, 1, 2600), "=Windows NT", "=2600"},
      {version(76, 6, 18, 44), "=Linux", "=44"},
      {version(9, 1, 0, 1), "=", "=1"},
  };
  for (const auto& c : cases) {
    OsRun r = runOs(json{{"system", {{"version", c.version}}}}, 0);
    EXPECT_EQ(r.text.at(1), c.line0) << c.version.dump();
    EXPECT_EQ(r.text.at(5), c.line4) << c.version.dump();
  }
}

TEST(TOperatingSystem, ProfileIsTheParentOfTheDesktop) {
  struct Case {
    json desktop;
    const char* delimiter;
    const char* profile;
  };
  // The profile is the desktop path cut at its last delimiter. A path without a delimiter stays
  // whole, a null path gives an empty profile, and a multibyte name stays intact.
  const Case cases[] = {
      {"C:\\Documents and Settings\\bob\\Desktop", "\\", "Profile=C:\\Documents and Settings\\bob"},
      {"Desktop", "\\", "Profile=Desktop"},
      {nullptr, "\\", "Profile="},
      {"/home/bob/Desktop", "/", "Profile=/home/bob"},
      {"/home/zoë/Schreibtisch", "/", "Profile=/home/zoë"},
  };
  for (const auto& c : cases) {
    json j = {{"system", {{"folders", {{"0", c.desktop}}}, {"pathDelimiter", c.delimiter}}}};
    OsRun r = runOs(j, 0);
    EXPECT_EQ(r.folders.back(), c.profile) << c.desktop.dump();
  }
}

TEST(TNTSpecific, ExtendedRecordOfVersionFive) {
  json j = win2000();
  j["os"]["versionEx"] = {{"productType", 3}, {"suiteMask", 0x0112}, {"servicePackMajor", 4}, {"servicePackMinor", 0}};
  TestComputer pc(j, 7);
  TNTSpecific nt(pc.ctx);
  nt.GetInfo();
  // Extended product type 3 maps to `ptServer`, and the suite mask 0x0112 maps to exactly the
  // enterprise and terminal suites.
  EXPECT_EQ(nt.ProductType, ptServer);
  TNTSuites expected;
  expected.include(suEnterprise);
  expected.include(suTerminal);
  EXPECT_EQ(nt.InstalledSuites, expected);
  EXPECT_EQ(nt.ServicePackMajorVersion, 4);

  // A failing extended call falls back to the registry.
  j["os"]["versionEx"] = nullptr;
  j["registry"]["HKLM"]["System\\CurrentControlSet\\Control\\ProductOptions"] = {{"values", {{"ProductType", "ServerNT"}}}};
  TestComputer fallback(j, 7);
  TNTSpecific nt2(fallback.ctx);
  nt2.GetInfo();
  EXPECT_EQ(nt2.ProductType, ptServer);
  EXPECT_EQ(nt2.ServicePackMajorVersion, 0);
}

TEST(TOperatingSystem, ServicePack6a) {
  json j = {{"system", {{"version", version(2, 4, 0, 1381, "Service Pack 6")}}}};
  // "Service Pack 6" becomes "6a" only because this hotfix key holds `Installed` = 1.
  j["registry"]["HKLM"]["SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Hotfix\\Q246009"] = {{"values", {{"Installed", 1}}}};
  TestComputer pc(j, 6);
  TOperatingSystem os(pc.ctx);
  os.GetInfo();
  EXPECT_EQ(os.CSD, "Service Pack 6a");
}

TEST(TOperatingSystem, FailuresStayInTheirOwnPart) {
  {  // A wrong-typed zone name: the zone keeps nothing, the rest goes on.
    json j = win2000();
    json key = zoneKey(cet(), "Berlin");
    // A number where the collector expects a string makes the whole zone part fail, so its bias
    // stays 0 instead of -60.
    key["values"]["Std"] = 5;
    j["registry"]["HKLM"]["SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones\\W. Europe"] = key;
    TestComputer pc(j, 7);
    TOperatingSystem os(pc.ctx);
    os.GetInfo();
    EXPECT_EQ(pc.errors.boxes, (Boxes{{"TTimeZone.GetInfo", "Invalid data type for 'Std'"}}));
    EXPECT_EQ(os.TimeZone().Bias, 0);
    EXPECT_EQ(os.Version, "Microsoft Windows 2000 Professional");
  }
  {
    json j = win2000();
    j["os"]["versionEx"] = nullptr;
    j["registry"]["HKLM"]["System\\CurrentControlSet\\Control\\ProductOptions"] = {{"values", {{"ProductType", 1}}}};
    OsRun r = runOs(j, 7);
    EXPECT_EQ(r.boxes, (Boxes{{"NT Specific Information", "Invalid data type for 'ProductType'"}}));
    // A bad `ProductType` boxes only the NT part, so the product name loses its type suffix and
    // keeps the rest.
    EXPECT_EQ(r.text.at(2), "=Microsoft Windows 2000");
  }
  {
    json j = win2000();
    j["registry"]["HKLM"][kNTKey]["values"]["ProductName"] = 3;
    OsRun r = runOs(j, 7);
    EXPECT_EQ(r.boxes, (Boxes{{"TOperatingSystem.GetInfo", "Invalid data type for 'ProductName'"}}));
    // Even when the product name fails, the section keeps its full 14 lines and still names the
    // platform.
    EXPECT_EQ(r.text.size(), 14u);
    EXPECT_EQ(r.text.at(1), "=Windows NT");
  }
}

TEST(TTimeZone, TransitionsOfTheCurrentYear) {
  TestComputer pc(win2000(), 7);
  TTimeZone tz(pc.ctx);
  tz.GetInfo();
  EXPECT_EQ(tz.Bias, -60);
  EXPECT_EQ(tz.StandardName, "CET");
  EXPECT_EQ(tz.DaylightName, "CEST");
  // The transitions fall in 2024 because the computer's current time lies in that year.
  EXPECT_EQ(plat::formatDateTime("yyyy-mm-dd hh:nn", tz.DaylightStart), "2024-03-31 02:00");
  EXPECT_EQ(plat::formatDateTime("yyyy-mm-dd hh:nn", tz.StandardStart), "2024-10-27 03:00");
  // The stored biases add the base bias: -60 + -60 = -120 for daylight time and -60 + 0 = -60 for
  // standard time.
  EXPECT_EQ(tz.DaylightBias, -120);
  EXPECT_EQ(tz.StandardBias, -60);

  json j = win2000();
  j["os"]["timeZone"] = {{"bias", 0}, {"standardName", "UTC"}};
  TestComputer utc(j, 7);
  TTimeZone none(utc.ctx);
  none.GetInfo();
  // A zone without dates has no transitions, so both starts and both biases stay zero.
  EXPECT_EQ(none.DaylightStart, 0);
  EXPECT_EQ(none.StandardStart, 0);
  EXPECT_EQ(none.DaylightBias, 0);
  EXPECT_EQ(none.StandardBias, 0);
}

TEST(TTimeZone, ZoneNamesAreCutToThirtyOneCharacters) {
  std::string accents;
  for (int i = 0; i < 40; ++i) accents += "\xC3\xA9";
  json j = win2000();
  j["os"]["timeZone"]["standardName"] = accents;
  j["os"]["timeZone"]["daylightName"] = std::string(40, '\x80');  // Windows-1252: one byte, one character
  TestComputer pc(j, 7);
  TTimeZone tz(pc.ctx);
  tz.GetInfo();
  // The cut counts characters rather than bytes: 31 two-byte "é" make 62 bytes.
  EXPECT_EQ(tz.StandardName, accents.substr(0, 62));
  EXPECT_EQ(tz.DaylightName, std::string(31, '\x80'));
}

TEST(TTimeZone, DisplayNameComesFromTheMatchingZoneKey) {
  const std::string zones = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones";
  json lower = cet();
  lower["standardName"] = "cet";
  json shortKey = zoneKey(cet(), "Short");
  // Dropping the first three hex characters removes one byte from the record, so the key can no
  // longer equal the current zone.
  shortKey["values"]["TZI"]["hex"] = shortKey["values"]["TZI"]["hex"].get<std::string>().substr(3);
  json unopenable = zoneKey(cet(), "Locked");
  unopenable["openable"] = false;

  json j = win2000();
  j["registry"]["HKLM"][zones + "\\GMT"] = zoneKey(json::parse(R"({"standardName": "GMT", "daylightName": "BST",
      "standardDate": [0,10,0,5,2,0,0,0], "daylightDate": [0,3,0,5,1,0,0,0], "daylightBias": -60})"), "London");
  j["registry"]["HKLM"][zones + "\\Locked"] = unopenable;
  j["registry"]["HKLM"][zones + "\\Lower"] = zoneKey(lower, "Lower case");
  j["registry"]["HKLM"][zones + "\\Short"] = shortKey;
  j["registry"]["HKLM"][zones + "\\W. Europe"] = zoneKey(cet(), "Amsterdam, Berlin");
  // The other keys differ in name, cannot be opened, or hold a cut record. None of them raises a
  // box, and the key equal to the current zone supplies the display name and MapID.
  j["registry"]["HKLM"][zones]["writable"] = false;  // read-only work still reads it
  TestComputer pc(j, 6);
  TTimeZone tz(pc.ctx);
  tz.GetInfo();
  EXPECT_TRUE(pc.errors.boxes.empty());
  EXPECT_EQ(tz.DisplayName, "Amsterdam, Berlin");
  EXPECT_EQ(tz.MapID, "2,10");

  // Kind 9 is not IsWinNT: it looks under the other key, which is empty.
  json k9 = win2000();
  k9["registry"]["HKLM"]["SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Time Zones"] = json::object();
  k9["registry"]["HKLM"][zones + "\\W. Europe"] = zoneKey(cet(), "Amsterdam, Berlin");
  TestComputer xp(k9, 9);
  TTimeZone empty(xp.ctx);
  empty.GetInfo();
  EXPECT_EQ(empty.DisplayName, "");
  // Without a matching key, the zone's own figures are still read.
  EXPECT_EQ(empty.Bias, -60);
}

TEST(TOperatingSystemLive, SectionMatchesThisComputer) {
  TestComputer pc = TestComputer::live();
  TOperatingSystem os(pc.ctx);
  os.GetInfo();
  EXPECT_TRUE(pc.errors.boxes.empty());
  ScanText text;
  os.WriteSection(text);
  // Exactly 14 lines are written even on a live computer.
  ASSERT_EQ(text.size(), 14u);

  std::string release;
  if (plat::readTextFile("/etc/os-release", release) || plat::readTextFile("/usr/lib/os-release", release)) {
    std::string pretty;
    for (size_t pos = 0; pos < release.size();) {
      size_t end = release.find('\n', pos);
      if (end == std::string::npos) end = release.size();
      std::string line = release.substr(pos, end - pos);
      // `rfind(..., 0) == 0` is a prefix test. If the file holds `PRETTY_NAME` more than once, the
      // last one wins.
      if (line.rfind("PRETTY_NAME=", 0) == 0) pretty = line.substr(12);
      pos = end + 1;
    }
    // Strips the enclosing quotes when the value starts with one.
    if (pretty.size() >= 2 && pretty.front() == '"') pretty = pretty.substr(1, pretty.size() - 2);
    if (!pretty.empty()) {
      EXPECT_EQ(text.at(2), "=" + pretty);
    }
  }

  utsname u{};
  ASSERT_EQ(uname(&u), 0);
  int major = 0, minor = 0, patch = 0;
  // Missing parts of the kernel release keep 0, which is also what the test expects then.
  std::sscanf(u.release, "%d.%d.%d", &major, &minor, &patch);
  // The major, minor and patch numbers of the kernel release fill the version lines.
  EXPECT_EQ(text.at(3), "=" + std::to_string(major));
  EXPECT_EQ(text.at(4), "=" + std::to_string(minor));
  EXPECT_EQ(text.at(5), "=" + std::to_string(patch));
  EXPECT_EQ(text.at(10), "=Unknown");
}

TEST(TTimeZoneLive, ZoneOfThisComputer) {
  std::string bytes;
  if (!plat::readTextFile("/etc/localtime", bytes)) GTEST_SKIP() << "no /etc/localtime";
  const std::string footer = plat::tzifFooter(bytes);
  // Skipped when the zone file has no footer rule or when `TZ` may override it.
  if (footer.empty() || std::getenv("TZ")) GTEST_SKIP() << "zone not from /etc/localtime";
  TestComputer pc = TestComputer::live();
  TTimeZone tz(pc.ctx);
  tz.GetInfo();
  EXPECT_TRUE(pc.errors.boxes.empty());
  EXPECT_FALSE(tz.DisplayName.empty());  // the live zone key matches itself
  // A footer without a comma carries no daylight rule, so there is no transition and no daylight
  // bias.
  if (footer.find(',') == std::string::npos) {
    EXPECT_EQ(tz.DaylightStart, 0);
    EXPECT_EQ(tz.DaylightBias, 0);
  }
}

TEST(TTimeZone, GoldenComputerZoneKeyMatchesItsZone) {
  // The zone record of the golden computer is written out by hand; the
  // collector must find it equal to the current zone.
  TestComputer pc(testsupport::loadMergedFixture(testsupport::fixturePath("golden")), 0);
  TOperatingSystem os(pc.ctx);
  os.GetInfo();
  EXPECT_TRUE(pc.errors.boxes.empty());
  EXPECT_EQ(os.TimeZone().DisplayName, "(UTC+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna");
  // The golden key carries its own MapID, which shows that this key was matched.
  EXPECT_EQ(os.TimeZone().MapID, "-1,-1");
  EXPECT_EQ(plat::formatDateTime("yyyy-mm-dd hh:nn", os.TimeZone().DaylightStart), "2024-03-31 02:00");
  EXPECT_EQ(os.Folders.size(), 40u);
}
