/*
 * Gathers the OS section and the objects that go with it. TOperatingSystem::GetInfo clears the
 * folder list and runs TTimeZone and TNTSpecific first. It then takes the version numbers and
 * service-pack text from the platform, reads the product key, builds the folder list and copies
 * the environment. The order matters: the product name gets a suffix from TNTSpecific's product
 * type, and the service-pack refinement needs CSD to be set already. TTimeZone finds the current
 * zone's registry entry by decoding each entry's binary TZI record and comparing it.
 */
#include "collect/ksi_os.h"

#include <cstring>
#include <utility>

#include "platform/common/text.h"
#include "platform/registry.h"
#include "platform/system_source.h"

namespace {

// NT-like systems use the Windows NT keys, the others the Windows keys.
const char* const kNTVersionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
const char* const kVersionKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
const char* const kNTTimeZonesKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones";
const char* const kTimeZonesKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Time Zones";
constexpr size_t kZoneNameChars = 31;
constexpr size_t kProfileChars = 255;

// Reads a little-endian 32-bit value at offset at, so bytes 2C 01 00 00 give 300; the caller must
// supply at least at+4 bytes.
uint32_t le32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<size_t>(k)]);
  return v;
}

// Builds eight little-endian 16-bit fields from 16 bytes, in the order of plat::SystemTime's
// braced initializer.
plat::SystemTime systemTimeAt(const std::string& b, size_t at) {
  uint16_t f[8];
  for (size_t k = 0; k < 8; ++k)
    f[k] = static_cast<uint16_t>(static_cast<unsigned char>(b[at + 2 * k]) |
                                 (static_cast<unsigned char>(b[at + 2 * k + 1]) << 8));
  return {f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]};
}

// The shell folders, rows 11 to 39 of the folder list.
const std::pair<const char*, int> kShellFolders[] = {
    {"AppData=", 26},       {"CommonDesktopDir=", 25}, {"CommonAltStartUp=", 30}, {"RecycleBin=", 10},
    {"CommonPrograms=", 23}, {"CommonStartMenu=", 22}, {"CommonStartup=", 24},    {"CommonFavorites=", 31},
    {"Cookies=", 33},       {"Controls=", 3},          {"Desktop=", 0},           {"DesktopDir=", 16},
    {"Favorites=", 6},      {"Drives=", 17},           {"Fonts=", 20},            {"History=", 34},
    {"Internet=", 1},       {"InternetCache=", 32},    {"NetWork=", 18},          {"NetHood=", 19},
    {"MyDocuments=", 5},    {"PrintHood=", 27},        {"Printers=", 4},          {"Programs=", 2},
    {"Recent=", 8},         {"SendTo=", 9},            {"StartMenu=", 11},        {"StartUp=", 7},
    {"Templates=", 21},
};

// Rows 1 to 7: values of the product key.
const std::pair<const char*, const char*> kKeyFolders[] = {
    {"CommonFiles=", "CommonFilesDir"}, {"ProgramFiles=", "ProgramFilesDir"}, {"Device=", "DevicePath"},
    {"OtherDevice=", "OtherDevicePath"}, {"Media=", "MediaPath"},           {"Config=", "ConfigPath"},
    {"Wallpaper=", "WallPaperDir"},
};

}  // namespace

// ---- Time zone ----------------------------------------------------------

int CompareSystemTimes(const plat::SystemTime& a, const plat::SystemTime& b) {
  // Day of week is compared before day, so two dates that differ in both are ordered by weekday.
  const uint16_t x[] = {a.wYear, a.wMonth, a.wDayOfWeek, a.wDay, a.wHour, a.wMinute, a.wSecond, a.wMilliseconds};
  const uint16_t y[] = {b.wYear, b.wMonth, b.wDayOfWeek, b.wDay, b.wHour, b.wMinute, b.wSecond, b.wMilliseconds};
  for (size_t k = 0; k < 8; ++k)
    if (x[k] != y[k]) return x[k] < y[k] ? -1 : 1;
  return 0;
}

bool SameTimeZone(const plat::TimeZoneInformation& a, const plat::TimeZoneInformation& b) {
  return a.bias == b.bias && a.standardBias == b.standardBias && a.daylightBias == b.daylightBias &&
         CompareSystemTimes(a.standardDate, b.standardDate) == 0 &&
         CompareSystemTimes(a.daylightDate, b.daylightDate) == 0 && a.standardName == b.standardName &&
         a.daylightName == b.daylightName;
}

void GetZoneTransitions(const plat::TimeZoneInformation& zone, int year, TTimeZone& target) {
  // A month of 0 in either rule means no daylight saving, and target keeps its earlier values.
  if (zone.daylightDate.wMonth == 0 || zone.standardDate.wMonth == 0) return;
  try {
    target.DaylightStart = TransitionDate(zone.daylightDate, year);
    target.StandardStart = TransitionDate(zone.standardDate, year);
    // Bias plus the rule's own bias gives the total: bias 300 with daylightBias -60 gives
    // DaylightBias 240.
    target.DaylightBias = zone.bias + zone.daylightBias;
    target.StandardBias = zone.bias + zone.standardBias;
  } catch (const std::exception&) {
    // A rule that names no real date leaves the rest unset.
  }
}

void TTimeZone::GetInfo() {
  guarded(ctx_, "TTimeZone.GetInfo", [&] {
    plat::TimeZoneInformation current = ctx_.platform.os().timeZoneInformation();
    // Cut to the same 31 characters as the registry names below, so long names still compare
    // equal.
    current.standardName = plat::cutChars(current.standardName, kZoneNameChars);
    current.daylightName = plat::cutChars(current.daylightName, kZoneNameChars);

    // Read-only: the zone list is only read, so users without
    // administrator rights get the display name too.
    plat::Registry reg(ctx_.platform);
    const std::string path = ctx_.state.IsWinNT ? kNTTimeZonesKey : kTimeZonesKey;
    if (reg.openKeyReadOnly(path)) {
      const std::vector<std::string> names = reg.getKeyNames();
      // The subkey names are read and the key is closed first, because the one Registry object is
      // reused for every subkey.
      reg.closeKey();
      for (const auto& name : names) {
        if (!reg.openKeyReadOnly(path + "\\" + name)) continue;
        // A 44-byte TZI holds three 4-byte biases at offsets 0, 4 and 8, then two 16-byte times at
        // 12 and 28; entries of any other size are skipped.
        if (reg.getDataSize("TZI") == 44) {
          const std::string tzi = reg.readBinaryData("TZI", 44);
          plat::TimeZoneInformation candidate;
          // The cast keeps negative biases, so bytes C4 FF FF FF give -60.
          candidate.bias = static_cast<int32_t>(le32(tzi, 0));
          candidate.standardBias = static_cast<int32_t>(le32(tzi, 4));
          candidate.daylightBias = static_cast<int32_t>(le32(tzi, 8));
          candidate.standardDate = systemTimeAt(tzi, 12);
          candidate.daylightDate = systemTimeAt(tzi, 28);
          candidate.standardName = plat::cutChars(reg.readString("Std"), kZoneNameChars);
          candidate.daylightName = plat::cutChars(reg.readString("Dlt"), kZoneNameChars);
          if (SameTimeZone(candidate, current)) {
            // DisplayName and MapID are set only on a match; with no match both keep their earlier
            // values.
            DisplayName = reg.readString("Display");
            try {
              // If reading MapID throws, MapID becomes empty and the rest of the match still
              // holds.
              MapID = reg.readString("MapID");
            } catch (const std::exception&) {
              MapID.clear();
            }
            // The key is closed before leaving, because break skips the closeKey after this block.
            reg.closeKey();
            break;
          }
        }
        reg.closeKey();
      }
    }

    Bias = current.bias;
    StandardName = current.standardName;
    DaylightName = current.daylightName;
    // The transitions are worked out for the current year of the platform clock.
    const int year = plat::decodeDateTime(ctx_.platform.system().now()).year;
    GetZoneTransitions(current, year, *this);
  });
}

// ---- NT product type ----------------------------------------------------

void TNTSpecific::GetInfo() {
  guarded(ctx_, "NT Specific Information", [&] {
    const auto version = ctx_.platform.system().versionRecord();
    // Only platform id 2 with major version 5 asks for the extended record.
    if (version && version->platformId == 2 && version->major == 5) {
      if (const auto ex = ctx_.platform.os().versionEx()) {
        switch (ex->productType) {
          // productType 1 maps to workstation, 2 to advanced server and 3 to server; other values
          // leave ProductType unchanged.
          case 1: ProductType = ptWorkStation; break;
          case 2: ProductType = ptAdvancedServer; break;
          case 3: ProductType = ptServer; break;
          default: break;
        }
        InstalledSuites = {};
        // Suite bit n becomes TNTSuite n, so a mask of 0x12 sets bits 1 and 4, which are
        // suEnterprise and suTerminal; bits above 7 are ignored.
        for (int bit = 0; bit < 8; ++bit)
          if (ex->suiteMask & (1u << bit)) InstalledSuites.include(static_cast<TNTSuite>(bit));
        ServicePackMajorVersion = ex->servicePackMajor;
        ServicePackMinorVersion = ex->servicePackMinor;
      }
    }
    // The registry is read only while the type is still unknown, which includes other platforms; a
    // type set by an earlier call also skips it.
    if (ProductType != ptUnknown) return;
    plat::Registry reg(ctx_.platform);
    if (!reg.openKeyReadOnly("System\\CurrentControlSet\\Control\\ProductOptions")) return;
    const std::string type = reg.readString("ProductType");
    reg.closeKey();
    // Any other text leaves ProductType unknown.
    if (type == "WinNT") ProductType = ptWorkStation;
    else if (type == "ServerNT") ProductType = ptServer;
    else if (type == "LanmanNT") ProductType = ptAdvancedServer;
  });
}

void TNTSpecific::WriteNTLines(ScanText& list) const {
  switch (ProductType) {
    case ptUnknown: scantext::appendValue(list, "Unknown"); break;
    // A workstation reads Professional on Windows 2000 or XP, which matches the suffix
    // readProductKey adds to Version.
    case ptWorkStation:
      scantext::appendValue(list, ctx_.state.IsWin2000 || ctx_.state.IsWinXP ? "Professional" : "Workstation");
      break;
    case ptServer: scantext::appendValue(list, "Server"); break;
    case ptAdvancedServer: scantext::appendValue(list, "Advanced Server"); break;
  }
  scantext::appendInt(list, ServicePackMajorVersion);
  scantext::appendInt(list, ServicePackMinorVersion);
}

// ---- Operating system ---------------------------------------------------

TOperatingSystem::TOperatingSystem(CollectorContext& ctx)
    : ctx_(ctx), FTimeZone(std::make_unique<TTimeZone>(ctx)), FNTSpecific(std::make_unique<TNTSpecific>(ctx)) {}

TOperatingSystem::~TOperatingSystem() = default;

void TOperatingSystem::GetInfo() {
  guarded(ctx_, "TOperatingSystem.GetInfo", [&] {
    // Cleared first because readProductKey and readFolders only append.
    Folders.clear();
    FTimeZone->GetInfo();
    // Must run before readProductKey, which uses ProductType for the Version suffix.
    FNTSpecific->GetInfo();

    if (const auto version = ctx_.platform.system().versionRecord()) {
      MajorVersion = static_cast<int32_t>(version->major);
      MinorVersion = static_cast<int32_t>(version->minor);
      // Only the low 16 bits form the build number, so 0x04000565 gives 1381.
      BuildNumber = static_cast<int32_t>(version->build & 0xFFFF);
      switch (version->platformId) {
        case 0: Platform = "Windows 3.1x"; break;
        case 1: Platform = "Windows 9x"; break;
        case 2: Platform = "Windows NT"; break;
        case plat::kLinuxPlatformId: Platform = "Linux"; break;
        // An unknown platform id leaves Platform unchanged.
        default: break;
      }
      CSD = version->csd;
    }

    // These four are cleared so that an absent value reads as empty; ProductKey and DVDRegion are
    // not cleared and keep earlier values.
    Version.clear();
    RegisteredUser.clear();
    RegisteredOrg.clear();
    ProductID.clear();

    bool keyOpened = false;
    readProductKey(keyOpened);
    readFolders();

    ReadEnvironment(ctx_.platform, Environment);
  });
}

void TOperatingSystem::readProductKey(bool& keyOpened) {
  plat::Registry reg(ctx_.platform);
  keyOpened = reg.openKeyReadOnly(ctx_.state.isNTLike() ? kNTVersionKey : kVersionKey);
  if (!keyOpened) return;

  // The first value present decides Version: ProductName, then CurrentType, then Version, and
  // otherwise Not Available.
  if (reg.valueExists("ProductName")) {
    Version = reg.readString("ProductName");
    switch (FNTSpecific->ProductType) {
      case ptWorkStation: Version += ctx_.state.IsWin2000 || ctx_.state.IsWinXP ? " Professional" : " Workstation"; break;
      case ptServer: Version += " Server"; break;
      case ptAdvancedServer: Version += " Advanced Server"; break;
      case ptUnknown: break;
    }
  } else if (reg.valueExists("CurrentType")) {
    Version = reg.readString("CurrentType") + " Server";
  } else if (reg.valueExists("Version")) {
    Version = reg.readString("Version");
    // When the Version value is used, the ME and 98 SE flags replace the text outright.
    if (ctx_.state.IsWinME) Version = "Windows 98 ME";
    else if (ctx_.state.IsWin98SE) Version = "Windows 98 SE";
  } else {
    Version = "Not Available";
  }

  if (reg.valueExists("RegisteredOrganization")) RegisteredOrg = reg.readString("RegisteredOrganization");
  if (reg.valueExists("RegisteredOwner")) RegisteredUser = reg.readString("RegisteredOwner");
  if (reg.valueExists("ProductID")) ProductID = reg.readString("ProductID");
  if (reg.valueExists("ProductKey")) ProductKey = reg.readString("ProductKey");
  if (reg.valueExists("DVD_Region")) DVDRegion = reg.readString("DVD_Region");

  // Rows 1 to 7 are added here, before readFolders appends the rest, so the list keeps its row
  // order.
  for (const auto& [line, value] : kKeyFolders) Folders.push_back(line + reg.readString(value));
  reg.closeKey();

  // After closeKey the same Registry object opens the hotfix key; an Installed value of 1 turns
  // Service Pack 6 into Service Pack 6a.
  if (ctx_.state.IsWinNT && CSD == "Service Pack 6" &&
      reg.openKeyReadOnly("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Hotfix\\Q246009")) {
    if (reg.valueExists("Installed") && reg.readInteger("Installed") == 1) CSD = "Service Pack 6a";
    reg.closeKey();
  }
}

void TOperatingSystem::readFolders() {
  plat::SystemSource& system = ctx_.platform.system();
  // These are rows 8 to 10; a missing directory gives the bare prefix.
  Folders.push_back("Windows=" + system.windowsDirectory().value_or(""));
  Folders.push_back("System=" + system.systemDirectory().value_or(""));
  Folders.push_back("Temp=" + system.tempPath().value_or(""));
  // Each shell row pairs a line prefix with the folder number passed to ReadSpecialFolder.
  for (const auto& [line, csidl] : kShellFolders) Folders.push_back(line + ReadSpecialFolder(ctx_.platform, 0, csidl));

  // The profile is the desktop's parent folder.
  std::string desktop;
  // The prefix includes the equals sign, so a DesktopDir= line never matches; the first Desktop=
  // line wins.
  for (const auto& line : Folders)
    if (line.rfind("Desktop=", 0) == 0) {
      desktop = line.substr(std::strlen("Desktop="));
      break;
    }
  const char delimiter = ctx_.platform.system().pathDelimiter();
  // Reversing finds the last delimiter: C:\Profiles\Owner\Desktop gives C:\Profiles\Owner, and a
  // text with no delimiter is kept whole.
  std::string reversed = ReverseText(desktop);
  const size_t at = reversed.find(delimiter);
  if (at != std::string::npos) reversed = plat::cutChars(reversed.substr(at + 1), kProfileChars);
  Folders.push_back("Profile=" + ReverseText(reversed));
}

// Values are written without names in a fixed order; the time zone, folders and environment are
// not written.
void TOperatingSystem::WriteSection(ScanText& list) const {
  scantext::appendTag(list, "OS");
  scantext::appendValue(list, Platform);
  scantext::appendValue(list, Version);
  scantext::appendInt(list, MajorVersion);
  scantext::appendInt(list, MinorVersion);
  scantext::appendInt(list, BuildNumber);
  scantext::appendValue(list, ProductID);
  scantext::appendValue(list, ProductKey);
  scantext::appendValue(list, RegisteredUser);
  scantext::appendValue(list, RegisteredOrg);
  FNTSpecific->WriteNTLines(list);
  scantext::appendEndTag(list, "OS");
}
