/*
 * Checks the kestrel routines against fixture platforms built from JSON that describe the system
 * answers, the registry hives, the management service and the drives. The tests cover Windows kind
 * detection and the state flags it sets, the chains that read user and computer names,
 * single-property management queries, values collected under device class keys in both registry
 * layouts, text, duration and date helpers, environment and profile folder reads, and drive
 * details. The last group swaps a raising hive, management service or drive source into a
 * platform. It checks that a platform failure gives each routine's empty answer, while any other
 * exception passes through.
 */
#include "collect/kestrel_routines.h"

#include <gtest/gtest.h>

#include <clocale>
#include <exception>
#include <functional>
#include <ostream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/drive_source.h"
#include "platform/fixture/fixture_platform.h"
#include "platform/platform.h"
#include "platform/registry.h"
#include "platform/wmi.h"
#include "support/case_names.h"
#include "support/scoped_locale.h"

using json = nlohmann::ordered_json;

namespace {

std::unique_ptr<plat::Platform> fixture(const json& computer) { return plat::makeFixturePlatform(computer); }

// Version, names, environment, folders and the path delimiter all sit under the "system" key of a
// fixture computer.
json systemWith(const json& fields) { return json{{"system", fields}}; }

// ---- Windows kind and flags ----------------------------------------------

struct KindCase {
  const char* what;
  uint32_t platformId, major, minor;
  const char* csd;
  int kind;
};

// Lets gtest print the case's description instead of its raw bytes when a parameter appears in a
// failure message.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.what; }

class WindowsKindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(WindowsKindTest, KindOfVersionRecord) {
  const KindCase& c = GetParam();
  auto pc = fixture(systemWith(
      {{"version", {{"platformId", c.platformId}, {"major", c.major}, {"minor", c.minor}, {"csd", c.csd}}}}));
  EXPECT_EQ(DetectWindowsKind(*pc), c.kind);
}

// Platform id 2 is the NT line and 1 the 9x line; 0 is read like 1. Minor versions 0, 10 and 90
// pick 95, 98 and ME. The csd letter counts only as an upper-case B (OSR2) or A (SE), with blanks
// around it ignored. The Linux id never matches.
INSTANTIATE_TEST_SUITE_P(
    Table, WindowsKindTest,
    ::testing::Values(KindCase{"NT 3.51", 2, 3, 51, "", 5}, KindCase{"NT 4", 2, 4, 0, "Service Pack 6", 6},
                      KindCase{"NT 5.0 is 2000", 2, 5, 0, "", 7},
                      KindCase{"NT 5.1 is XP", 2, 5, 1, "Service Pack 2", 9},
                      KindCase{"NT 5.2 counts as 2000", 2, 5, 2, "", 7}, KindCase{"NT 6 is unknown", 2, 6, 0, "", 0},
                      KindCase{"NT 10 is unknown", 2, 10, 0, "", 0}, KindCase{"95 without a letter", 1, 4, 0, "", 1},
                      KindCase{"95 OSR2 letter B with blanks", 1, 4, 0, " B ", 2},
                      KindCase{"95 small b is not OSR2", 1, 4, 0, "b", 1},
                      KindCase{"95 letter C is not OSR2", 1, 4, 0, "C", 1},
                      KindCase{"98 SE letter A with blanks", 1, 4, 10, " A ", 4}, KindCase{"98 without a letter", 1, 4, 10, "", 3},
                      KindCase{"98 small a is not SE", 1, 4, 10, "a", 3}, KindCase{"ME", 1, 4, 90, "", 8},
                      KindCase{"4.91 is unknown", 1, 4, 91, "", 0},
                      KindCase{"platform 0 reads like 95", 0, 4, 0, " B ", 2},
                      // The live record: Linux never matches a Windows rule.
                      KindCase{"Linux 4.10", plat::kLinuxPlatformId, 4, 10, "", 0},
                      KindCase{"Linux 5.1", plat::kLinuxPlatformId, 5, 1, "", 0},
                      KindCase{"Linux 3.16", plat::kLinuxPlatformId, 3, 16, "", 0},
                      KindCase{"Linux 4.0 B", plat::kLinuxPlatformId, 4, 0, "B", 0}),
    testsupport::nameFrom(&KindCase::what));

TEST(WindowsKind, FailedVersionQueryIsKindZero) {
  // A null version record stands for a failed version query.
  auto pc = fixture(systemWith({{"version", nullptr}}));
  EXPECT_EQ(DetectWindowsKind(*pc), 0);
}

TEST(WindowsKind, FlagsClassKeyAndNameOfEveryKind) {
  const char* nt = "SYSTEM\\CurrentControlSet\\Control\\Class";
  const char* w9x = "SYSTEM\\CurrentControlSet\\Services\\Class";
  struct Row {
    int kind;
    bool winNT, ntLike;
    const char* name;
  } rows[] = {
      {0, false, false, ""},           {1, false, false, "Windows 95"}, {2, false, false, "Windows 95"},
      {3, false, false, "Windows 98"}, {4, false, false, "Windows 98"}, {5, true, true, "Windows NT"},
      {6, true, true, "Windows NT"},   {7, true, true, "Windows 2000"}, {8, false, false, "Windows Millenium Edition"},
      {9, false, true, "Windows XP"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.kind);
    KestrelState s = kestrelStateForKind(static_cast<uint8_t>(r.kind));
    EXPECT_EQ(s.WindowsKind, r.kind);
    EXPECT_EQ(s.IsWinNT, r.winNT);
    EXPECT_EQ(s.isNTLike(), r.ntLike);
    // The Control class key follows IsWinNT alone. XP, kind 9, is NT-like but not IsWinNT, so it
    // keeps the Services key.
    EXPECT_EQ(s.DeviceClassKey, r.winNT ? nt : w9x);
    EXPECT_EQ(s.WindowsName, r.name);
    // The two arrays are parallel: each flag must be true for exactly its own kind and false for
    // every other row, including kind 0.
    const bool flags[] = {s.IsWin95, s.IsWin95OSR2, s.IsWin98, s.IsWin98SE, s.IsWinME, s.IsWinXP, s.IsWin2000};
    const int kinds[] = {1, 2, 3, 4, 8, 9, 7};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(flags[i], r.kind == kinds[i]) << "flag " << i;
  }
}

TEST(KestrelStartup, FillsStateFromThePlatform) {
  // Platform 2 at version 5.1 is XP, kind 9. The profile folder is desktop folder "0" with its
  // last component removed.
  auto pc = fixture(systemWith({{"version", {{"platformId", 2}, {"major", 5}, {"minor", 1}}},
                                {"computerName", "ALPHA"},
                                {"userName", "erin"},
                                {"folders", {{"0", "C:\\Documents and Settings\\erin\\Desktop"}}}}));
  KestrelState s = kestrelStartup(*pc);
  EXPECT_EQ(s.WindowsKind, 9);
  EXPECT_TRUE(s.IsWinXP);
  EXPECT_FALSE(s.IsWinNT);
  EXPECT_EQ(s.StartComputerName, "ALPHA");
  EXPECT_EQ(s.StartUserName, "erin");
  EXPECT_EQ(s.ProfileFolder, "C:\\Documents and Settings\\erin");
}

// ---- Names ------------------------------------------------------------------

struct UserCase {
  const char* what;
  json system;
  json hkcu;
  std::string expected;
};

// Sources are tried in order: network name, USERNAME (its key matched regardless of case), the
// user-name API, then NWUSERNAME under Volatile Environment in HKCU. An empty network name moves
// on to the next source. An empty API answer ends the chain with "NONE" even when a NetWare name
// exists.
TEST(ReadUserName, FirstAnsweringSourceWins) {
  const json netware = {{"Volatile Environment", {{"values", {{"NWUSERNAME", "dave"}}}}}};
  // 511 characters are accepted and 512 are rejected, which passes to the next source.
  const std::string env511(511, 'e'), env512(512, 'e');
  // Windows-1252 bytes are characters too: each byte counts.
  const std::string ansi511(511, '\x80'), ansi512(512, '\x80');
  const UserCase cases[] = {
      {"network", {{"networkUserName", "alice"}, {"environment", {"USERNAME=bob"}}, {"userName", "carol"}}, {}, "alice"},
      {"network fails", {{"environment", {"USERNAME=bob"}}, {"userName", "carol"}}, {}, "bob"},
      {"network empty", {{"networkUserName", ""}, {"environment", {"username=bob"}}}, {}, "bob"},
      {"env of 511", {{"environment", {"USERNAME=" + env511}}, {"userName", "carol"}}, {}, env511},
      {"env of 512", {{"environment", {"USERNAME=" + env512}}, {"userName", "carol"}}, {}, "carol"},
      {"8-bit env of 511", {{"environment", {"USERNAME=" + ansi511}}, {"userName", "carol"}}, {}, ansi511},
      {"8-bit env of 512", {{"environment", {"USERNAME=" + ansi512}}, {"userName", "carol"}}, {}, "carol"},
      {"api fails", json::object(), netware, "dave"},
      {"api answers", {{"userName", "erin"}}, netware, "erin"},
      {"api answers empty", {{"userName", ""}}, netware, "NONE"},
      {"netware not text", json::object(),
       {{"Volatile Environment", {{"values", {{"NWUSERNAME", 7}}}}}}, "NONE"},
      {"nothing", json::object(), {}, "NONE"},
  };
  for (const UserCase& c : cases) {
    SCOPED_TRACE(c.what);
    json computer = {{"system", c.system}};
    // An HKCU hive is added only for cases that define one, so the others read from an empty
    // current-user hive.
    if (!c.hkcu.is_null()) computer["registry"]["HKCU"] = c.hkcu;
    auto pc = fixture(computer);
    EXPECT_EQ(ReadUserName(*pc), c.expected);
  }
}

// Reading the NetWare name where the key is absent must not create Volatile Environment as a side
// effect.
TEST(ReadUserName, NetWareReadLeavesNoKeyBehind) {
  auto pc = fixture(json::object());
  EXPECT_EQ(ReadNetWareUserName(*pc), "");
  EXPECT_EQ(pc->hive(plat::Hive::CurrentUser).find("Volatile Environment"), nullptr);
}

// A text ComputerName value in the registry beats the API name. A DWORD value or a read marked
// "fail" falls back to the API. With neither source, the answer is "".
TEST(ReadComputerName, ConfiguredNameWinsWhenItIsText) {
  const char* key = "SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName";
  // The long name checks that an API answer is returned at full length, without a length cut.
  const std::string longName = "build-server-of-the-accounting-department";
  struct Case {
    const char* what;
    json system;
    json hklm;
    std::string expected;
  } cases[] = {
      {"api only", {{"computerName", "ALPHA"}}, {}, "ALPHA"},
      {"registry wins", {{"computerName", "ALPHA"}}, {{key, {{"values", {{"ComputerName", "BETA"}}}}}}, "BETA"},
      {"registry dword", {{"computerName", "ALPHA"}}, {{key, {{"values", {{"ComputerName", 5}}}}}}, "ALPHA"},
      {"registry fails",
       {{"computerName", "ALPHA"}},
       {{key, {{"values", {{"ComputerName", {{"type", "sz"}, {"data", "X"}, {"fail", "broken"}}}}}}}},
       "ALPHA"},
      {"api fails", json::object(), {{key, {{"values", {{"ComputerName", "BETA"}}}}}}, "BETA"},
      {"both fail", json::object(), {}, ""},
      {"long name kept whole", {{"computerName", longName}}, {}, longName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    json computer = {{"system", c.system}};
    if (!c.hklm.is_null()) computer["registry"]["HKLM"] = c.hklm;
    auto pc = fixture(computer);
    EXPECT_EQ(ReadComputerName(*pc), c.expected);
  }
}

// ---- Management query ---------------------------------------------------------

TEST(QueryWmiProperty, LastRowDecidesAndFailuresGiveEmpty) {
  // Class and property names match regardless of case. The last row decides: null gives "", an
  // array gives its first element, and an empty array gives "". Numbers and booleans become text,
  // with true written as "True". No rows, an unknown class, or a last row lacking the property all
  // give "".
  const json wmi = {{"available", true},
                    {"classes",
                     {{"One", {{{"P", "only"}}}},
                      {"Two", {{{"P", "A"}}, {{"P", "B"}}}},
                      {"ThenNull", {{{"P", "A"}}, {{"P", nullptr}}}},
                      {"NullThen", {{{"P", nullptr}}, {{"P", "B"}}}},
                      {"Arr", {{{"P", {"X", "Y"}}}}},
                      {"EmptyArr", {{{"P", "kept"}}, {{"P", json::array()}}}},
                      {"Int", {{{"P", 2400}}}},
                      {"Bool", {{{"P", true}}}},
                      {"Real", {{{"P", 2.5}}}},
                      {"NoRows", json::array()},
                      {"Missing", {{{"P", "A"}}, {{"Q", "B"}}}}}}};
  auto pc = fixture({{"wmi", wmi}});
  struct Case {
    const char* cls;
    const char* prop;
    std::string expected;
  } cases[] = {
      {"One", "P", "only"}, {"one", "p", "only"}, {"Two", "P", "B"},       {"ThenNull", "P", ""},
      {"NullThen", "P", "B"}, {"Arr", "P", "X"}, {"EmptyArr", "P", ""},    {"Int", "P", "2400"},
      {"Bool", "P", "True"}, {"Real", "P", "2.5"}, {"NoRows", "P", ""},    {"Unknown", "P", ""},
      {"One", "Nope", ""},   {"Missing", "P", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(QueryWmiProperty(*pc, "", c.cls, c.prop), c.expected) << c.cls << "." << c.prop;
  // Any host other than the local "" gets no answer from the fixture service.
  EXPECT_EQ(QueryWmiProperty(*pc, "otherhost", "One", "P"), "");
}

TEST(QueryWmiProperty, UnavailableServiceGivesEmpty) {
  // Both a computer with no "wmi" entry and a service marked unavailable give "", even when the
  // class has data.
  auto none = fixture(json::object());
  EXPECT_EQ(QueryWmiProperty(*none, "", "Win32_BIOS", "Version"), "");
  auto off = fixture({{"wmi", {{"available", false}, {"classes", {{"Win32_BIOS", {{{"Version", "1"}}}}}}}}});
  EXPECT_EQ(QueryWmiProperty(*off, "", "Win32_BIOS", "Version"), "");
}

// ---- Class values -------------------------------------------------------------

// Three class keys: "0000" is Display, "0001" and "0002" both claim NetTrans.
json classRegistry(const std::string& root) {
  return {
      {root + "\\0000", {{"values", {{"Class", "Display"}, {"Link", "display"}}}}},
      {root + "\\0001", {{"values", {{"Class", "nettrans"}, {"Link", "nettrans"}}}}},
      {root + "\\0001\\0000", {{"values", {{"DriverDesc", "TCP/IP"}}}}},
      {root + "\\0001\\0001", {{"values", {{"DriverDesc", "tcp/ip"}}}}},
      {root + "\\0001\\0002", {{"values", {{"Other", "x"}}}}},
      {root + "\\0001\\0003", {{"values", {{"DriverDesc", "NetBEUI"}}}}},
      {root + "\\0002", {{"values", {{"Class", "NetTrans"}, {"Link", "Second"}}}}},
      {root + "\\0002\\0000", {{"values", {{"DriverDesc", "IPX"}}}}},
      {root + "\\NetTrans\\0000", {{"values", {{"DriverDesc", "TCP/IP 9x"}}}}},
      {root + "\\NetTrans\\0001", {{"values", {{"DriverDesc", "IPX 9x"}}}}},
      {root + "\\Second\\0000", {{"values", {{"DriverDesc", "never"}}}}},
  };
}

// In the NT layout, the first subkey whose Class matches regardless of case ("nettrans" in 0001)
// wins, and its name is returned. Its numbered subkeys are walked. "tcp/ip" is dropped as a
// case-blind duplicate of "TCP/IP", and 0002 is skipped for lacking the value. The stale entry is
// replaced.
TEST(CollectClassValues, NTLayoutTakesInstancesOfTheFirstMatchingClass) {
  const std::string root = "SYSTEM\\CurrentControlSet\\Control\\Class";
  auto pc = fixture({{"registry", {{"HKLM", classRegistry(root)}}}});
  KestrelState nt = kestrelStateForKind(7);
  std::vector<std::string> list = {"stale"};
  EXPECT_EQ(CollectClassValues(*pc, nt, root, "NetTrans", "DriverDesc", list), "0001");
  EXPECT_EQ(list, (std::vector<std::string>{"TCP/IP", "NetBEUI"}));
}

// Kind 0 uses the 9x layout. The matching key's Link value is upper-cased to NETTRANS, and the
// instances under root\NetTrans are listed, found through that name. The upper-cased link is
// returned. Class 0002 and its Second link are never reached.
TEST(CollectClassValues, NineXLayoutFollowsTheUpperCasedLink) {
  const std::string root = "SYSTEM\\CurrentControlSet\\Services\\Class";
  auto pc = fixture({{"registry", {{"HKLM", classRegistry(root)}}}});
  KestrelState k0 = kestrelStateForKind(0);
  std::vector<std::string> list;
  EXPECT_EQ(CollectClassValues(*pc, k0, root, "NetTrans", "DriverDesc", list), "NETTRANS");
  EXPECT_EQ(list, (std::vector<std::string>{"TCP/IP 9x", "IPX 9x"}));
}

json withHklm(const json& keys) { return {{"registry", {{"HKLM", keys}}}}; }

json values(const json& v) { return {{"values", v}}; }

// One list is shared across the blocks without being cleared, so each expectation also shows that
// the routine empties the list before collecting.
TEST(CollectClassValues, FailuresKeepWhatWasCollected) {
  const std::string root = "SYSTEM\\CurrentControlSet\\Services\\Class";
  KestrelState k0 = kestrelStateForKind(0);
  KestrelState nt = kestrelStateForKind(5);
  std::vector<std::string> list;
  {
    SCOPED_TRACE("missing class root");
    auto pc = fixture(json::object());
    EXPECT_EQ(CollectClassValues(*pc, k0, root, "NetTrans", "DriverDesc", list), "");
    EXPECT_TRUE(list.empty());
  }
  {
    // In the 9x layout, the first matching class whose link key is missing ends the walk with "".
    // The later 0001 class is not tried.
    SCOPED_TRACE("linked key missing stops before later classes");
    json keys;
    keys[root + "\\0000"] = values({{"Class", "NetTrans"}, {"Link", "Gone"}});
    keys[root + "\\0001"] = values({{"Class", "NetTrans"}, {"Link", "There"}});
    keys[root + "\\There\\0000"] = values({{"DriverDesc", "x"}});
    auto pc = fixture(withHklm(keys));
    EXPECT_EQ(CollectClassValues(*pc, k0, root, "NetTrans", "DriverDesc", list), "");
    EXPECT_TRUE(list.empty());
  }
  {
    SCOPED_TRACE("unopenable class key skipped");
    json keys;
    keys[root + "\\0000"] = values({{"Class", "NetTrans"}});
    // An unopenable class key is passed over. The NT walk goes on to 0001 and returns it.
    keys[root + "\\0000"]["openable"] = false;
    keys[root + "\\0001"] = values({{"Class", "NetTrans"}});
    keys[root + "\\0001\\0000"] = values({{"DriverDesc", "y"}});
    auto pc = fixture(withHklm(keys));
    EXPECT_EQ(CollectClassValues(*pc, nt, root, "NetTrans", "DriverDesc", list), "0001");
    EXPECT_EQ(list, std::vector<std::string>{"y"});
  }
  {
    SCOPED_TRACE("non-text value ends the walk, list kept");
    json keys;
    keys[root + "\\0000"] = values({{"Class", "NetTrans"}});
    keys[root + "\\0000\\0000"] = values({{"DriverDesc", "first"}});
    // A numeric DriverDesc stops the instance walk at 0001, so "third" is never read. The class
    // name 0000 is still returned.
    keys[root + "\\0000\\0001"] = values({{"DriverDesc", 3}});
    keys[root + "\\0000\\0002"] = values({{"DriverDesc", "third"}});
    auto pc = fixture(withHklm(keys));
    EXPECT_EQ(CollectClassValues(*pc, nt, root, "NetTrans", "DriverDesc", list), "0000");
    EXPECT_EQ(list, std::vector<std::string>{"first"});
  }
}

// ---- Text helpers ---------------------------------------------------------------

TEST(FormatDuration, WholeSecondsAlone) {
  // The largest non-zero unit starts the text, and every smaller unit follows down to seconds,
  // singular when the count is 1. A month is 31 days (2678400), a year 365.5 days (31579200) and a
  // century 100 years. So 2592000 is 30 days, which is 4 weeks and 2 days.
  struct Case {
    int64_t seconds;
    const char* text;
  } cases[] = {
      {0, "0 Seconds."},
      {1, "1 Second."},
      {59, "59 Seconds."},
      {60, "1 Minute, 0 Seconds."},
      {3725, "1 Hour, 2 Minutes, 5 Seconds."},
      {93605, "1 Day, 2 Hours, 0 Minutes, 5 Seconds."},
      {604800, "1 Week, 0 Days, 0 Hours, 0 Minutes, 0 Seconds."},
      {2592000, "4 Weeks, 2 Days, 0 Hours, 0 Minutes, 0 Seconds."},
      {2678400, "1 Month, 0 Weeks, 0 Days, 0 Hours, 0 Minutes, 0 Seconds."},
      {31579200, "1 Year, 0 Months, 0 Weeks, 0 Days, 0 Hours, 0 Minutes, 0 Seconds."},
      {2 * 31579200LL + 61, "2 Years, 0 Months, 0 Weeks, 0 Days, 0 Hours, 1 Minute, 1 Second."},
      {3157920000LL, "1 Century, 0 Years, 0 Months, 0 Weeks, 0 Days, 0 Hours, 0 Minutes, 0 Seconds."},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDuration(true, false, false, c.seconds), c.text) << c.seconds;
}

TEST(FormatDuration, OtherModes) {
  // With the first argument false, the seconds are printed with two decimals, and 1 still takes
  // the singular.
  EXPECT_EQ(FormatDuration(false, false, false, 5), "5.00 Seconds.");
  EXPECT_EQ(FormatDuration(false, false, false, 1), "1.00 Second.");
  EXPECT_EQ(FormatDuration(true, false, true, 3725), "01:02:05");
  // The clock form shows hours within the day: 93605 seconds is 1 day, 2 hours and 5 seconds, and
  // the day is dropped, giving "02:00:05".
  EXPECT_EQ(FormatDuration(true, false, true, 93605), "02:00:05");
  // With the second argument true, every unit from centuries down is printed, including leading
  // zeros.
  EXPECT_EQ(FormatDuration(true, true, false, 3725),
            "0 Centuries, 0 Years, 0 Months, 0 Weeks, 0 Days, 1 Hour, 2 Minutes, 5 Seconds.");
  // Days plus seven times the weeks: 1 week 2 days.
  EXPECT_EQ(FormatDuration(true, true, true, 31579200LL + 9 * 86400 + 3725), "01.00.09 01:02:05");
}

TEST(FormatDuration, NoLocaleDependence) {
  // Sets the first of these locales that is installed, or skips the test. A comma decimal locale
  // would turn "5.00" into "5,00" if the formatting followed the locale.
  QZ_LOCALE_OR_SKIP(LC_ALL, "de_DE.UTF-8", "fr_FR.UTF-8");
  EXPECT_EQ(FormatDuration(false, false, false, 5), "5.00 Seconds.");
  EXPECT_EQ(FormatDuration(true, false, false, 3725), "1 Hour, 2 Minutes, 5 Seconds.");
}

TEST(AppendListLines, PrefixEqualsItemAndNoCountLine) {
  ScanText text = {"<NETW>"};
  // Each line break inside an item becomes a blank, so CR LF gives two. No count line is written,
  // and an empty prefix leaves just "=" before the item.
  AppendListLines({"TCP/IP", "IPX\r\nSPX"}, "ProtocolCount", "Protocol", text);
  AppendListLines({"Word"}, "Count", "", text);
  EXPECT_EQ(text, (ScanText{"<NETW>", "Protocol=TCP/IP", "Protocol=IPX  SPX", "=Word"}));
}

TEST(TextHelpers, MultiStringToText) {
  using namespace std::string_literals;
  struct Case {
    std::string in, out;
  } cases[] = {
      {"ab\0cd\0\0"s, "abcd"},  {"abc"s, "abc"},         {"\0\0xyz"s, ""}, {"a\0b\0c\0\0tail"s, "abc"},
      {"H\0i\0\0\0"s, "Hi"},    {""s, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(MultiStringToText(c.in), c.out);
}

TEST(TextHelpers, ReplaceText) {
  struct Case {
    const char *text, *pattern, *replacement, *out;
  } cases[] = {
      {"{4D36E972}\\\\0000", "\\\\", "\\", "{4D36E972}\\0000"},
      {"a\\\\\\\\b", "\\\\", "\\", "a\\\\b"},
      {"AxBXc", "x", "-", "A-B-c"},
      {"aaa", "a", "aa", "aaaaaa"},
      {"unchanged", "", "zz", "unchanged"},
      {"none here", "q", "r", "none here"},
      {"", "a", "b", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ReplaceText(c.text, c.pattern, c.replacement), c.out) << c.text;
}

TEST(TextHelpers, ReverseTextKeepsCharactersWhole) {
  // Reversal works on UTF-8 characters, so a two-byte sequence keeps its byte order and an invalid
  // byte moves as one unit.
  EXPECT_EQ(ReverseText("abc"), "cba");
  EXPECT_EQ(ReverseText(""), "");
  EXPECT_EQ(ReverseText("a\xC3\xA9z"), "z\xC3\xA9" "a");  // é stays one character
  EXPECT_EQ(ReverseText("x\xFFy"), "y\xFFx");            // a stray byte is one character
}

// ---- Environment and folders ------------------------------------------------------

TEST(ReadEnvironment, EntriesEndingWithinTheFirst4096Bytes) {
  // Entry 1 is 4000 bytes with its NUL; entry 2 ends exactly at byte 4096.
  const std::string first = "A=" + std::string(3997, 'a');
  const std::string second = "B=" + std::string(93, 'b');
  auto exact = fixture(systemWith({{"environment", {first, second, "C=dropped"}}}));
  std::vector<std::string> list = {"stale"};
  // The stale entry is replaced. The third entry starts beyond byte 4096 and is dropped.
  ReadEnvironment(*exact, list);
  EXPECT_EQ(list, (std::vector<std::string>{first, second}));

  const std::string longer = "B=" + std::string(94, 'b');  // its NUL would be byte 4097
  auto over = fixture(systemWith({{"environment", {first, longer, "C=dropped"}}}));
  // When the second entry runs past byte 4096, reading stops there, so the third is dropped as
  // well.
  ReadEnvironment(*over, list);
  EXPECT_EQ(list, std::vector<std::string>{first});

  // An entry whose name starts with "=" is kept as it stands.
  auto small = fixture(systemWith({{"environment", {"=C:=C:\\", "PATH=x"}}}));
  ReadEnvironment(*small, list);
  EXPECT_EQ(list, (std::vector<std::string>{"=C:=C:\\", "PATH=x"}));
}

TEST(ReadProfileFolder, DesktopWithoutItsLastComponent) {
  struct Case {
    json desktop;
    const char* delimiter;
    std::string out;
  } cases[] = {
      {"C:\\Documents and Settings\\joe\\Desktop", "\\", "C:\\Documents and Settings\\joe"},
      {"Desktop", "\\", "Desktop"},
      {"", "\\", ""},
      {nullptr, "\\", ""},
      {"/home/joe/Desktop", "/", "/home/joe"},
      {"C:\\" + std::string(300, 'x') + "\\Desktop", "\\", ""},  // too long for the shell's buffer
  };
  for (const Case& c : cases) {
    json folders = json::object();
    if (!c.desktop.is_null()) folders["0"] = c.desktop;
    auto pc = fixture(systemWith({{"folders", folders}, {"pathDelimiter", c.delimiter}}));
    EXPECT_EQ(ReadProfileFolder(*pc), c.out) << c.desktop.dump();
  }
  // At most the last 255 characters of the parent remain.
  const std::string parent = "C:\\" + std::string(243, 'p') + "\\" + std::string(10, 'q');
  auto pc = fixture(systemWith({{"folders", {{"0", parent + "\\D"}}}}));
  // The parent is 3 + 243 + 1 + 10 = 257 characters, so its first two, "C:", are cut.
  EXPECT_EQ(ReadProfileFolder(*pc), parent.substr(parent.size() - 255));
}

// ---- Drives -----------------------------------------------------------------------

json drives() {
  // C: answers every query. D: has no Ex answer. E:'s Ex query raises and its volume read fails.
  // F: is a CD drive (type 5) with no disc. G: is remote (type 4) and answers the media test once
  // only.
  return {
      {"C:",
       {{"type", 3},
        {"clusters", {{"sectorsPerCluster", 8}, {"bytesPerSector", 512}, {"freeClusters", 1000}, {"totalClusters", 2000}}},
        {"ex", {{"free", 123456789}, {"total", 987654321}}},
        {"volume",
         {{"label", "SYSTEM"},
          {"fileSystem", "NTFS"},
          {"serial", 0x0000ABCD},
          {"maxComponentLength", 255},
          {"flags", {"FILE_CASE_PRESERVED_NAMES", "FILE_UNICODE_ON_DISK", "FILE_VOLUME_QUOTAS"}}}}}},
      {"D:",
       {{"type", 3},
        {"clusters",
         {{"sectorsPerCluster", 8}, {"bytesPerSector", 512}, {"freeClusters", 1000000}, {"totalClusters", 2000000}}},
        {"ex", "unavailable"},
        {"volume", {{"label", "DATA"}, {"fileSystem", "FAT32"}, {"serial", 0x1234ABCD}, {"maxComponentLength", 254}}}}},
      {"E:",
       {{"type", 3},
        {"clusters", {{"sectorsPerCluster", 8}, {"bytesPerSector", 512}, {"freeClusters", 3}, {"totalClusters", 4}}},
        {"ex", {{"raise", "access violation"}}},
        {"volume", nullptr}}},
      {"F:", {{"type", 5}, {"media", false}}},
      {"G:",
       {{"type", 4},
        {"mediaCalls", 1},
        {"clusters", {{"sectorsPerCluster", 1}, {"bytesPerSector", 512}, {"freeClusters", 7}, {"totalClusters", 9}}}}},
  };
}

TEST(ReadDriveInfo, ByteCountsFromTheExQueryWhenItAnswers) {
  auto pc = fixture({{"drives", drives()}});
  TDiskInfo info;
  // The sign loses its trailing backslash but keeps its case. Three flags come from their names,
  // and fsLongFileNames comes from the maximum component length of 255.
  ReadDriveInfo(*pc, "c:\\", info);
  EXPECT_EQ(info.Sign, "c:");
  EXPECT_EQ(info.MediaType, dtFixed);
  EXPECT_EQ(info.SectorsPerCluster, 8u);
  EXPECT_EQ(info.BytesPerSector, 512u);
  EXPECT_EQ(info.FreeClusters, 1000u);
  EXPECT_EQ(info.TotalClusters, 2000u);
  EXPECT_EQ(info.FreeSpace, 123456789);
  EXPECT_EQ(info.Capacity, 987654321);
  EXPECT_EQ(info.VolumeLabel, "SYSTEM");
  EXPECT_EQ(info.FileSystem, "NTFS");
  EXPECT_EQ(info.Serial, 0xABCDu);
  EXPECT_EQ(info.SerialNumber, "0000-ABCD");
  TFileFlags want;
  want.include(fsCaseIsPreserved);
  want.include(fsUnicodeStoredOnDisk);
  want.include(fsDiskQuotasSupport);
  want.include(fsLongFileNames);
  EXPECT_EQ(info.FileFlags, want);
}

TEST(ReadDriveInfo, ClusterProductIn64BitsWithoutTheExQuery) {
  auto pc = fixture({{"drives", drives()}});
  TDiskInfo info;
  ReadDriveInfo(*pc, "D:", info);
  // 2000000 clusters times 8 times 512 is 8192000000, which is beyond 32 bits, so the product must
  // be taken in 64 bits. Free space is 1000000 times 4096.
  EXPECT_EQ(info.Capacity, 8192000000LL);
  EXPECT_EQ(info.FreeSpace, 4096000000LL);
  EXPECT_EQ(info.SerialNumber, "1234-ABCD");
  // A maximum component length of 254 does not give long file names.
  EXPECT_FALSE(info.FileFlags.contains(fsLongFileNames));

  ReadDriveInfo(*pc, "E:", info);  // Ex raises: the product again
  EXPECT_EQ(info.Capacity, 4 * 8 * 512);
  EXPECT_EQ(info.FreeSpace, 3 * 8 * 512);
}

// Each read starts from a cleared record, so nothing from the C: read may remain after a failing
// drive.
TEST(ReadDriveInfo, FailuresLeaveNothingOfTheEarlierDrive) {
  auto pc = fixture({{"drives", drives()}});
  TDiskInfo info;
  ReadDriveInfo(*pc, "C:", info);
  ReadDriveInfo(*pc, "E:", info);  // volume information fails
  EXPECT_EQ(info.VolumeLabel, "");
  EXPECT_EQ(info.FileSystem, "");
  EXPECT_EQ(info.SerialNumber, "");
  EXPECT_EQ(info.Serial, 0u);
  EXPECT_TRUE(info.FileFlags.empty());
  EXPECT_EQ(info.TotalClusters, 4u);

  ReadDriveInfo(*pc, "C:", info);
  ReadDriveInfo(*pc, "F:", info);  // CD drive without a disc
  EXPECT_EQ(info.Sign, "F:");
  EXPECT_EQ(info.MediaType, dtCDROM);
  EXPECT_EQ(info.Capacity, 0);
  EXPECT_EQ(info.FreeSpace, 0);
  EXPECT_EQ(info.TotalClusters, 0u);
  EXPECT_EQ(info.VolumeLabel, "");
  EXPECT_EQ(info.SerialNumber, "");
  EXPECT_TRUE(info.FileFlags.empty());

  ReadDriveInfo(*pc, "C:", info);
  // The media test uses G:'s single answer. The later cluster query finds nothing, so the type is
  // still remote but the counts are zero.
  ReadDriveInfo(*pc, "G:", info);  // media gone after the presence test
  EXPECT_EQ(info.MediaType, dtRemote);
  EXPECT_EQ(info.TotalClusters, 0u);
  EXPECT_EQ(info.Capacity, 0);

  // A letter the drive source does not know reads as dtNotExists, with zero capacity.
  ReadDriveInfo(*pc, "Q:", info);
  EXPECT_EQ(info.MediaType, dtNotExists);
  EXPECT_EQ(info.Capacity, 0);
}

TEST(ReadDriveInfo, MediaPresenceAndWords) {
  auto pc = fixture({{"drives", drives()}});
  EXPECT_TRUE(IsMediaPresent(*pc, "C:"));
  // A trailing backslash is accepted here too. A CD drive with no disc and an unknown letter both
  // report no media.
  EXPECT_FALSE(IsMediaPresent(*pc, "F:\\"));
  EXPECT_FALSE(IsMediaPresent(*pc, "Z:"));
  const char* words[] = {"Unknown", "Not Exists", "Removable", "Fixed", "Remote", "CDROM", "RAMDisk"};
  // The words follow the enum order from dtUnknown to dtRAMDisk. A serial is printed as its high
  // and low 16 bits in four upper-case hex digits each.
  for (int t = dtUnknown; t <= dtRAMDisk; ++t) EXPECT_EQ(MediaTypeName(static_cast<TMediaType>(t)), words[t]);
  EXPECT_EQ(formatVolumeSerial(0xDEADBEEF), "DEAD-BEEF");
  EXPECT_EQ(formatVolumeSerial(0), "0000-0000");
}

TEST(FileFlagsOf, EveryFlagFromItsBit) {
  struct Row {
    uint32_t bit;
    TFileFlag flag;
  } rows[] = {
      {0x2, fsCaseIsPreserved},      {0x1, fsCaseSensitive},          {0x4, fsUnicodeStoredOnDisk},
      {0x8, fsPersistentAcls},       {0x10, fsFileCompression},       {0x8000, fsVolumeIsCompressed},
      {0x20000, fsEncryptedFileSystemSupport}, {0x10000, fsObjectIDsSupport}, {0x80, fsReparsePointsSupport},
      {0x40, fsSparseFilesSupport},  {0x20, fsDiskQuotasSupport},
  };
  // A component length of 12 keeps fsLongFileNames out, so each bit must give exactly its one
  // flag.
  for (const Row& r : rows) {
    TFileFlags f = fileFlagsOf(r.bit, 12);
    TFileFlags want;
    want.include(r.flag);
    EXPECT_EQ(f, want) << std::hex << r.bit;
  }
  EXPECT_TRUE(fileFlagsOf(0, 255).contains(fsLongFileNames));
  // Of the lengths tested, only 255 adds fsLongFileNames; 256 gives an empty set.
  EXPECT_TRUE(fileFlagsOf(0, 256).empty());
}

// ---- Dates ------------------------------------------------------------------------

TEST(DateHelpers, LeapYearsAndMonthLengths) {
  // Gregorian rules apply: 1900 is divisible by 100 but not 400, 2000 by 400.
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_FALSE(IsLeapYear(2023));
  EXPECT_EQ(DaysInMonthOf(plat::encodeDate(2024, 2, 10)), 29);
  EXPECT_EQ(DaysInMonthOf(plat::encodeDate(2100, 2, 1)), 28);
  EXPECT_EQ(DaysInMonthOf(plat::encodeDate(2023, 4, 30)), 30);
  EXPECT_EQ(DaysInMonthOf(plat::encodeDate(2023, 12, 31)), 31);
}

TEST(DateHelpers, NthWeekdayDate) {
  struct Case {
    int year, month, week, weekday;
    int day;  // 0: no date
  } cases[] = {
      {2024, 3, 5, 1, 31},  // the last day is the wanted Sunday
      {2023, 10, 5, 1, 29}, {2024, 3, 2, 1, 10}, {2024, 11, 1, 1, 3},
      {2024, 3, 1, 6, 1},   // 1 March 2024 is a Friday
      {2024, 2, 5, 5, 29},  {2024, 3, 0, 1, 0},  {2024, 3, 6, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + " week " + std::to_string(c.week));
    plat::DateTime want = c.day ? plat::encodeDate(c.year, c.month, c.day) : 0;
    EXPECT_EQ(NthWeekdayDate(c.year, c.month, c.week, c.weekday), want);
  }
}

TEST(DateHelpers, ImpossibleDatesRaiseTheDateError) {
  // A month outside 1 to 12 raises DateError. Weekday 40 pushes the day past the month's end,
  // which raises DateError as well.
  EXPECT_THROW(NthWeekdayDate(2024, 13, 1, 1), plat::DateError);
  EXPECT_THROW(NthWeekdayDate(2024, 0, 5, 1), plat::DateError);
  EXPECT_THROW(NthWeekdayDate(2024, 2, 4, 40), plat::DateError);  // day beyond the month
  try {
    NthWeekdayDate(2023, 2, 5, 40);
    ADD_FAILURE() << "29 February 2023 does not exist";
  } catch (const plat::DateError& e) {
    // The message names the year and month of the impossible date.
    EXPECT_NE(std::string(e.what()).find("2023-2-"), std::string::npos) << e.what();
  }
  TSystemTime t;
  t.wMonth = 14;
  t.wDay = 1;
  // TransitionDate raises DateError for a month of 14 and for an hour of 25.
  EXPECT_THROW(TransitionDate(t, 2024), plat::DateError);
  TSystemTime late;
  late.wMonth = 3;
  late.wDay = 5;
  late.wHour = 25;
  EXPECT_THROW(TransitionDate(late, 2024), plat::DateError);
}

TEST(DateHelpers, TransitionDate) {
  TSystemTime none;
  // An all-zero record means no transition and gives 0.
  EXPECT_EQ(TransitionDate(none, 2024), 0);

  TSystemTime absolute;
  absolute.wYear = 2021;
  absolute.wMonth = 4;
  absolute.wDay = 4;
  absolute.wHour = 3;
  // A non-zero wYear gives that absolute date and hour. The year asked for is ignored.
  EXPECT_DOUBLE_EQ(TransitionDate(absolute, 2024), plat::encodeDate(2021, 4, 4) + plat::encodeTime(3, 0, 0, 0));

  TSystemTime rule;  // last Sunday of March, 02:00
  rule.wMonth = 3;
  rule.wDay = 5;
  rule.wDayOfWeek = 0;
  rule.wHour = 2;
  // With wYear zero, wDay is the week and the 0-based wDayOfWeek selects Sunday, matching
  // NthWeekdayDate's weekday 1. March's last Sunday is the 31st in 2024 and the 26th in 2023.
  EXPECT_DOUBLE_EQ(TransitionDate(rule, 2024), plat::encodeDate(2024, 3, 31) + plat::encodeTime(2, 0, 0, 0));
  EXPECT_DOUBLE_EQ(TransitionDate(rule, 2023), plat::encodeDate(2023, 3, 26) + plat::encodeTime(2, 0, 0, 0));
}

// ---- What the routines swallow ----------------------------------------------

// A failed read (the registry, the management service or a drive refusing)
// gives the routine's empty answer; anything else raised inside is a fault in
// the code and passes on to the collector, which shows it.

struct RaisingHive : plat::MemoryHive {
  explicit RaisingHive(std::exception_ptr e) : raised(std::move(e)) {}
  // Every path this hive is asked to reach rethrows the injected exception, so any registry read
  // through it fails.
  void reach(const std::vector<std::string>&) override { std::rethrow_exception(raised); }
  std::exception_ptr raised;
};

struct RaisingWmi : plat::WmiService {
  explicit RaisingWmi(std::exception_ptr e) : raised(std::move(e)) {}
  // Each query rethrows the injected exception, whatever its text.
  std::vector<plat::WmiRow> query(std::string_view) override { std::rethrow_exception(raised); }
  std::exception_ptr raised;
};

// Drive C: with media, 8 KB in two clusters, an NTFS volume; the query named
// `failing` raises.
struct RaisingDrive : plat::DriveSource {
  RaisingDrive(std::string failingQuery, std::exception_ptr e) : failing(std::move(failingQuery)), raised(std::move(e)) {}
  // Only the query whose name equals `failing` raises; the others return the fixed answers below.
  void raiseAt(const char* query) const {
    if (failing == query) std::rethrow_exception(raised);
  }
  std::optional<std::vector<std::string>> logicalDriveStrings() override { return std::vector<std::string>{"C:\\"}; }
  uint32_t driveType(std::string_view) override { return plat::kDriveFixed; }
  std::optional<plat::DiskFreeSpace> diskFreeSpace(std::string_view) override {
    raiseAt("diskFreeSpace");
    // 8 sectors of 512 bytes, 1 free cluster and 2 in total: 8192 bytes when the Ex answer cannot
    // be used.
    return plat::DiskFreeSpace{8, 512, 1, 2};
  }
  bool hasDiskFreeSpaceEx(std::string_view) override { return true; }
  std::optional<plat::DiskFreeSpaceEx> diskFreeSpaceEx(std::string_view) override {
    raiseAt("diskFreeSpaceEx");
    // Of this Ex answer, 9000 is the capacity reported when it is used.
    return plat::DiskFreeSpaceEx{1000, 9000, 1000};
  }
  std::optional<plat::VolumeInformation> volumeInformation(std::string_view) override {
    raiseAt("volumeInformation");
    // Serial 0x1234ABCD is printed as "1234-ABCD" by driveSummary.
    return plat::VolumeInformation{"SYS", "NTFS", 0x1234ABCD, 255, 0};
  }
  std::string mountPoint(std::string_view) override { return "/"; }
  std::string failing;
  std::exception_ptr raised;
};

using Inject = std::function<void(plat::Platform&, std::exception_ptr)>;

Inject intoHive(plat::Hive h) {
  // The hive is replaced on the platform itself, so every later read of that hive goes through
  // RaisingHive.
  return [h](plat::Platform& p, std::exception_ptr e) { p.replaceHive(h, std::make_unique<RaisingHive>(e)); };
}
Inject intoWmi() {
  return [](plat::Platform& p, std::exception_ptr e) { p.replaceWmi(std::make_unique<RaisingWmi>(e)); };
}
Inject intoDrive(const char* query) {
  return [query](plat::Platform& p, std::exception_ptr e) {
    p.replaceDriveSource(std::make_unique<RaisingDrive>(query, e));
  };
}

// Joins file system, serial and capacity with single blanks, so an empty field shows as an extra
// blank.
std::string driveSummary(plat::Platform& p) {
  TDiskInfo info;
  ReadDriveInfo(p, "C:", info);
  return info.FileSystem + " " + info.SerialNumber + " " + std::to_string(info.Capacity);
}

struct RaiseCase {
  const char* what;
  Inject inject;
  std::exception_ptr failure;  // what the platform raises when the read fails
  std::function<std::string(plat::Platform&)> run;
  std::string emptyAnswer;  // the routine's answer to that failure
};

void PrintTo(const RaiseCase& c, std::ostream* os) { *os << c.what; }

class RaisedInsideARoutine : public ::testing::TestWithParam<RaiseCase> {
 protected:
  // SetUp injects the platform's own error type. The second test injects again, replacing that
  // source with one raising logic_error.
  void SetUp() override { GetParam().inject(*pc, GetParam().failure); }
  // The API computer name "SYSNAME" is the fallback when the registry hive raises.
  std::unique_ptr<plat::Platform> pc = fixture(systemWith({{"computerName", "SYSNAME"}}));
};

TEST_P(RaisedInsideARoutine, AFailedReadGivesTheEmptyAnswer) { EXPECT_EQ(GetParam().run(*pc), GetParam().emptyAnswer); }

TEST_P(RaisedInsideARoutine, AFaultInTheCodePassesOn) {
  GetParam().inject(*pc, std::make_exception_ptr(std::logic_error("fault in the code")));
  EXPECT_THROW(GetParam().run(*pc), std::logic_error);
}

// Each empty answer is worked out below. Class values give "" plus list size 0, so "0". A raising
// Ex query falls back to the cluster product, 8 × 512 × 2 = 8192. A raising volume read leaves
// file system and serial empty, so the result is two blanks and 9000.
INSTANTIATE_TEST_SUITE_P(
    EveryCatch, RaisedInsideARoutine,
    ::testing::Values(
        RaiseCase{"QueryWmiProperty", intoWmi(), std::make_exception_ptr(plat::WmiError("Invalid class")),
                  [](plat::Platform& p) { return QueryWmiProperty(p, "", "Win32_BIOS", "Version"); }, ""},
        RaiseCase{"CollectClassValues", intoHive(plat::Hive::LocalMachine),
                  std::make_exception_ptr(plat::RegistryError("Failed to get data for 'Class'")),
                  [](plat::Platform& p) {
                    std::vector<std::string> list;
                    const std::string matched =
                        CollectClassValues(p, kestrelStateForKind(7), "SYSTEM\\Class", "Net", "DriverDesc", list);
                    return matched + std::to_string(list.size());
                  },
                  "0"},
        RaiseCase{"ReadComputerName", intoHive(plat::Hive::LocalMachine),
                  std::make_exception_ptr(plat::RegistryError("Failed to get data for 'ComputerName'")),
                  [](plat::Platform& p) { return ReadComputerName(p); }, "SYSNAME"},
        RaiseCase{"ReadNetWareUserName", intoHive(plat::Hive::CurrentUser),
                  std::make_exception_ptr(plat::RegistryError("Failed to get data for 'NWUSERNAME'")),
                  [](plat::Platform& p) { return ReadNetWareUserName(p); }, ""},
        RaiseCase{"IsMediaPresent", intoDrive("diskFreeSpace"),
                  std::make_exception_ptr(plat::DriveError("The device is not ready")),
                  [](plat::Platform& p) { return std::string(IsMediaPresent(p, "C:") ? "media" : "none"); }, "none"},
        RaiseCase{"ReadDriveInfo byte counts", intoDrive("diskFreeSpaceEx"),
                  std::make_exception_ptr(plat::DriveError("The device is not ready")), driveSummary,
                  "NTFS 1234-ABCD 8192"},
        RaiseCase{"ReadDriveInfo volume", intoDrive("volumeInformation"),
                  std::make_exception_ptr(plat::DriveError("The device is not ready")), driveSummary, "  9000"}),
    testsupport::nameFrom(&RaiseCase::what));

}  // namespace
