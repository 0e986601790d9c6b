/*
 * Gathers system facts for the collectors: the Windows kind a version record names and the flags
 * and names derived from it, user and computer names, WMI properties, device-class values, the
 * environment, folders, drive details and transition dates, plus text and duration helpers.
 * kestrelStartup fills KestrelState, whose IsWinNT flag later picks the registry path
 * CollectClassValues walks. The registry, WMI and drive readers catch their platform error types
 * and return empty or partial results. The date routines instead throw a DateError that names the
 * bad value.
 */
#include "collect/kestrel_routines.h"

#include <limits>

#include "collect/collector.h"
#include "platform/drive_source.h"
#include "platform/common/numbers.h"
#include "platform/platform.h"
#include "platform/registry.h"
#include "platform/common/text.h"
#include "platform/wmi.h"

namespace {

// Returns empty when the value is missing or holds more than room characters as charCount counts
// them, so an over-long value is dropped whole rather than cut.
std::string orEmptyWithin(const std::optional<std::string>& s, size_t room) {
  if (!s || plat::charCount(*s) > room) return {};
  return *s;
}

const char* const kDeviceClassNT = "SYSTEM\\CurrentControlSet\\Control\\Class";
const char* const kDeviceClass9x = "SYSTEM\\CurrentControlSet\\Services\\Class";

}  // namespace

// ---- Start-up and Windows kind -------------------------------------------

uint8_t windowsKindOf(const plat::VersionRecord& v) {
  // Platform id 2 maps by major version: 3 to kind 5, 4 to kind 6, and 5 to kind 7, or to 9 when
  // the minor is 1; other majors give 0.
  if (v.platformId == plat::kLinuxPlatformId) return 0;
  if (v.platformId == 2) {
    switch (v.major) {
      case 3:
        return 5;
      case 4:
        return 6;
      case 5:
        return v.minor == 1 ? 9 : 7;
      default:
        return 0;
    }
  }
  // Any other platform id is told apart by major.minor and the trimmed CSD text: 4.0 gives 1, or 2
  // with "B"; 4.10 gives 3, or 4 with "A"; 4.90 gives 8.
  const std::string csd = plat::trimAnsi(v.csd);
  if (v.major == 4 && v.minor == 0) return csd == "B" ? 2 : 1;
  if (v.major == 4 && v.minor == 10) return csd == "A" ? 4 : 3;
  if (v.major == 4 && v.minor == 90) return 8;
  return 0;
}

uint8_t DetectWindowsKind(plat::Platform& platform) {
  // A failed query leaves the zero-filled record, which is kind 0.
  return windowsKindOf(platform.system().versionRecord().value_or(plat::VersionRecord{}));
}

KestrelState kestrelStateForKind(uint8_t kind) {
  KestrelState s;
  s.WindowsKind = kind;
  // Kinds 5 to 7 set IsWinNT, which alone chooses the NT device-class key; every other kind gets
  // the other path.
  s.IsWinNT = kind >= 5 && kind <= 7;
  s.IsWin95 = kind == 1;
  s.IsWin95OSR2 = kind == 2;
  s.IsWin98 = kind == 3;
  s.IsWin98SE = kind == 4;
  s.IsWin2000 = kind == 7;
  s.IsWinME = kind == 8;
  s.IsWinXP = kind == 9;
  s.DeviceClassKey = s.IsWinNT ? kDeviceClassNT : kDeviceClass9x;
  switch (kind) {
    case 1:
    case 2:
      s.WindowsName = "Windows 95";
      break;
    case 3:
    case 4:
      s.WindowsName = "Windows 98";
      break;
    case 5:
    case 6:
      s.WindowsName = "Windows NT";
      break;
    case 7:
      s.WindowsName = "Windows 2000";
      break;
    case 8:
      s.WindowsName = "Windows Millenium Edition";
      break;
    case 9:
      s.WindowsName = "Windows XP";
      break;
    // Kind 0 and any unlisted kind leave WindowsName empty.
    default:
      break;
  }
  return s;
}

KestrelState kestrelStartup(plat::Platform& platform) {
  // Number texts are locale-free everywhere (plat/numbers.h), so there is
  // no process-wide decimal separator to set.
  KestrelState s = kestrelStateForKind(DetectWindowsKind(platform));
  s.StartUserName = ReadUserName(platform);
  s.StartComputerName = ReadComputerName(platform);
  s.ProfileFolder = ReadProfileFolder(platform);
  return s;
}

// ---- Management queries and registry classes -----------------------------

std::string QueryWmiProperty(plat::Platform& platform, const std::string& server, const std::string& className,
                             const std::string& propertyName) {
  // Only this computer's service is reachable.
  if (!server.empty()) return {};
  std::vector<plat::WmiRow> rows;
  try {
    // A WmiError, from a missing service or an unknown class, yields empty text.
    rows = platform.wmi().query(className);
  } catch (const plat::WmiError&) {
    return {};  // no service, or a class it does not know
  }
  std::string result;
  // Each row overwrites the result, so the last row's value is returned. A null value gives empty
  // text and an array gives its first element's text. An empty array or a missing property ends
  // the query with empty text at once.
  for (const plat::WmiRow& row : rows) {
    const plat::WmiValue* v = plat::findProperty(row, propertyName);
    if (!v) return {};  // a property that does not exist
    if (v->isNull())
      result.clear();
    else if (v->kind != plat::WmiValue::Kind::Array)
      result = v->toText();
    else if (v->items.empty())
      return {};  // no element 0 to convert
    else
      result = v->items.front().toText();
  }
  return result;
}

std::string CollectClassValues(plat::Platform& platform, const KestrelState& state, const std::string& classKeyPath,
                               const std::string& className, const std::string& valueName,
                               std::vector<std::string>& list) {
  std::string matched;
  list.clear();
  try {
    plat::Registry reg(platform, plat::Hive::LocalMachine);
    // Paths are opened from the hive root, hence the leading backslash; a missing class key
    // returns "" with an empty list.
    if (!reg.openKeyReadOnly("\\" + classKeyPath)) return matched;
    const std::vector<std::string> classes = reg.getKeyNames();
    reg.closeKey();
    for (const std::string& s : classes) {
      if (!reg.openKeyReadOnly("\\" + classKeyPath + "\\" + s)) continue;
      // Class values are compared case-insensitively, so "net" matches "Net".
      if (!reg.valueExists("Class") || !plat::sameText(reg.readString("Class"), className)) {
        reg.closeKey();
        continue;
      }
      std::string parent;
      // On NT the instances are subkeys of the matching class key itself, and its name is
      // returned. Otherwise the key's uppercased Link value names the key holding the instances,
      // and that name is returned instead.
      if (state.IsWinNT) {
        parent = classKeyPath + "\\" + s;
        matched = s;
      } else {
        const std::string link = plat::upperCase(reg.readString("Link"));
        reg.closeKey();
        parent = classKeyPath + "\\" + link;
        if (!reg.openKeyReadOnly("\\" + parent)) return matched;
        matched = link;
      }
      const std::vector<std::string> instances = reg.getKeyNames();
      reg.closeKey();
      for (const std::string& i : instances) {
        if (!reg.openKeyReadOnly("\\" + parent + "\\" + i)) continue;
        if (reg.valueExists(valueName)) {
          std::string v = reg.readString(valueName);
          bool held = false;
          // Each value is kept once under a case-insensitive compare, in the order found.
          for (const auto& have : list)
            if (plat::sameText(have, v)) held = true;
          if (!held) list.push_back(std::move(v));
        }
        reg.closeKey();
      }
      // The walk stops at the first matching class even if later keys match too.
      break;  // only the first matching class
    }
  } catch (const plat::RegistryError&) {
    // A value that cannot be read: the list keeps what was collected.
  }
  return matched;
}

std::string CollectClassValues(CollectorContext& ctx, const std::string& classKeyPath, const std::string& className,
                               const std::string& valueName, std::vector<std::string>& list) {
  return CollectClassValues(ctx.platform, ctx.state, classKeyPath, className, valueName, list);
}

// ---- Names ----------------------------------------------------------------
// The system source answers a failed call with nullopt, the empty name; of
// what these routines read, only the registry raises.

std::string ReadComputerName(plat::Platform& platform) {
  // The system's name is the default. A string value ComputerName under the control set's
  // ComputerName key replaces it, and a registry error keeps the default.
  std::string name = orEmptyWithin(platform.system().computerName(), 255);
  try {
    plat::Registry reg(platform, plat::Hive::LocalMachine);
    if (reg.openKeyReadOnly("\\SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName") &&
        reg.valueExists("ComputerName")) {
      plat::RegType t = reg.getDataType("ComputerName");
      // Only string and expandable-string types are read; any other type keeps the system's name.
      if (t == plat::RegType::Sz || t == plat::RegType::ExpandSz) name = reg.readString("ComputerName");
    }
  } catch (const plat::RegistryError&) {
    // The configured name cannot be read: the system's name stands.
  }
  return name;
}

std::string ReadNetworkUserName(plat::Platform& platform) {
  return orEmptyWithin(platform.system().networkUserName(), 512);
}

std::string ReadEnvUserName(plat::Platform& platform) {
  return orEmptyWithin(platform.system().environmentVariable("USERNAME"), 511);
}

std::string ReadNetWareUserName(plat::Platform& platform) {
  // Opened read-only: a scan must not leave a new key in the user's store.
  try {
    plat::Registry reg(platform, plat::Hive::CurrentUser);
    if (!reg.openKeyReadOnly("\\Volatile Environment") || !reg.valueExists("NWUSERNAME")) return {};
    plat::RegType t = reg.getDataType("NWUSERNAME");
    if (t != plat::RegType::Sz && t != plat::RegType::ExpandSz) return {};
    return reg.readString("NWUSERNAME");
  } catch (const plat::RegistryError&) {
    return {};
  }
}

std::string ReadUserName(plat::Platform& platform) {
  // Sources are tried in order: the network name, the USERNAME variable, the system user name,
  // then the NetWare name. A system name that exists, even an empty one, stops the search before
  // NetWare, and an empty final result becomes "NONE".
  std::string name = ReadNetworkUserName(platform);
  if (name.empty()) name = ReadEnvUserName(platform);
  if (name.empty()) {
    const std::optional<std::string> system = platform.system().userName();
    if (system && plat::charCount(*system) <= 255)
      name = *system;
    else
      name = ReadNetWareUserName(platform);
  }
  return name.empty() ? "NONE" : name;
}

// ---- Text helpers ---------------------------------------------------------

namespace {

std::string twoDigits(int64_t v) {
  // Pads the magnitude to two digits and puts any sign in front: -5 gives "-05", and 123 stays
  // "123".
  std::string digits = std::to_string(v < 0 ? -v : v);
  if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
  return v < 0 ? "-" + digits : digits;
}

}  // namespace

std::string FormatDuration(bool WholeSeconds, bool AllUnits, bool ClockStyle, int64_t seconds) {
  struct Unit {
    int64_t length;
    const char* one;
    const char* many;
  };
  // Unit lengths in seconds: a month is 31 days, a year 365.5 days and a century 100 such years.
  static const Unit units[] = {
      {3157920000LL, " Century, ", " Centuries, "}, {31579200, " Year, ", " Years, "},
      {2678400, " Month, ", " Months, "},           {604800, " Week, ", " Weeks, "},
      {86400, " Day, ", " Days, "},                 {3600, " Hour, ", " Hours, "},
      {60, " Minute, ", " Minutes, "},
  };
  uint16_t count[7];
  int64_t rest = seconds;
  // Counts are taken largest unit first, and each remainder is passed down: 90061 seconds gives 1
  // day, 1 hour and 1 minute, with 1 second left.
  for (int i = 0; i < 7; ++i) {
    count[i] = static_cast<uint16_t>(rest / units[i].length);
    rest -= static_cast<int64_t>(count[i]) * units[i].length;
  }
  // The seconds are whole already, so "%.0f" and rounding give the same.
  const std::string secText = WholeSeconds ? std::to_string(rest) : plat::formatDecimal(static_cast<double>(rest), 2, 2);
  const std::string secWord = rest == 1 ? " Second." : " Seconds.";
  auto unitText = [&](int i) { return std::to_string(count[i]) + (count[i] == 1 ? units[i].one : units[i].many); };

  // Clock style with all units drops centuries and folds weeks into days as years.months.days
  // hh:mm:ss, so 90061 gives "00.00.01 01:01:01".
  if (AllUnits && ClockStyle)
    return twoDigits(count[1]) + "." + twoDigits(count[2]) + "." + twoDigits(count[4] + 7 * count[3]) + " " +
           twoDigits(count[5]) + ":" + twoDigits(count[6]) + ":" + twoDigits(rest);
  // Clock style alone shows only hours, minutes and seconds; any days or longer counts are not
  // shown.
  if (ClockStyle) return twoDigits(count[5]) + ":" + twoDigits(count[6]) + ":" + twoDigits(rest);
  std::string out;
  int first = 0;
  // Without AllUnits the list starts at the largest nonzero unit, so 90061 with WholeSeconds gives
  // "1 Day, 1 Hour, 1 Minute, 1 Second."; with every count zero, only the seconds remain.
  if (!AllUnits) {
    first = 7;
    for (int i = 0; i < 7; ++i)
      if (count[i] != 0) {
        first = i;
        break;
      }
  }
  for (int i = first; i < 7; ++i) out += unitText(i);
  return out + secText + secWord;
}

void AppendListLines(const std::vector<std::string>& items, const std::string& /*countKey*/,
                     const std::string& prefix, ScanText& text) {
  // Without a prefix each item is appended as a plain value, otherwise as a prefixed list line;
  // countKey plays no part.
  for (const auto& item : items) {
    if (prefix.empty())
      scantext::appendValue(text, item);
    else
      scantext::appendList(text, prefix, item);
  }
}

std::string MultiStringToText(std::string_view buffer) {
  std::string out;
  int nuls = 0;
  // Strings are joined with no separator, and the walk stops at the first double NUL:
  // "ab\0cd\0\0ef" gives "abcd".
  for (char c : buffer) {
    if (c == '\0') {
      if (++nuls == 2) break;
    } else {
      nuls = 0;
      out += c;
    }
  }
  return out;
}

std::string ReplaceText(std::string_view text, std::string_view pattern, std::string_view replacement) {
  if (pattern.empty()) return std::string(text);
  const std::string upperPattern = plat::upperCase(pattern);
  std::string rest(text);
  std::string out;
  for (;;) {
    // Matching runs on uppercased copies, so it ignores case, while the replacement is inserted as
    // given: replacing "x" by "-" in "aXbx" gives "a-b-".
    size_t at = plat::upperCase(rest).find(upperPattern);
    if (at == std::string::npos) break;
    out.append(rest, 0, at);
    out.append(replacement);
    rest.erase(0, at + pattern.size());
  }
  return out + rest;
}

std::string ReverseText(std::string_view text) {
  std::string out(text.size(), '\0');
  size_t i = 0;
  while (i < text.size()) {
    size_t len = plat::charLength(text, i);
    // Copies each character, as charLength measures it, to the mirrored position, so multi-byte
    // characters keep their inner byte order; "ab" gives "ba".
    out.replace(text.size() - i - len, len, text.substr(i, len));
    i += len;
  }
  return out;
}

// ---- Environment and folders ---------------------------------------------

void ReadEnvironment(plat::Platform& platform, std::vector<std::string>& list) {
  list.clear();
  const std::string block = platform.system().environmentBlock();
  // Only the first 4096 bytes are walked. An entry whose NUL lies beyond them is dropped, and an
  // empty entry marks the block's end.
  const size_t limit = std::min<size_t>(block.size(), 4096);
  size_t start = 0;
  while (start < limit) {
    size_t end = block.find('\0', start);
    if (end == std::string::npos || end >= limit) break;  // does not end within the walk
    if (end == start) break;                              // the block's end
    list.emplace_back(block, start, end - start);
    start = end + 1;
  }
}

std::string ReadSpecialFolder(plat::Platform& platform, uintptr_t /*ownerWindow*/, int csidl) {
  return orEmptyWithin(platform.system().specialFolder(csidl), 259);
}

std::string ReadProfileFolder(plat::Platform& platform) {
  // Takes the folder for csidl 0 and drops its last path part, so "C:\Users\A\Desktop" gives
  // "C:\Users\A", kept to its last 255 characters; a path with no delimiter comes back whole.
  const std::string desktop = ReadSpecialFolder(platform, 0, 0);
  const size_t cut = desktop.rfind(platform.system().pathDelimiter());
  if (cut == std::string::npos) return desktop;
  return plat::lastChars(std::string_view(desktop).substr(0, cut), 255);
}

// ---- Drives ---------------------------------------------------------------

namespace {

// Builds the drive root from a sign's first two characters: "C:" gives "C:\".
std::string rootOf(std::string_view sign) { return std::string(sign.substr(0, 2)) + "\\"; }

// Clamps values above the int64 maximum to that maximum instead of letting them turn negative.
int64_t toInt64(uint64_t v) {
  return v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                       : static_cast<int64_t>(v);
}

}  // namespace

bool IsMediaPresent(plat::Platform& platform, std::string_view sign) {
  try {
    // Media count as present when the free-space query answers; a null answer or a DriveError
    // means absent.
    return platform.drives().diskFreeSpace(rootOf(sign)).has_value();
  } catch (const plat::DriveError&) {
    return false;
  }
}

TFileFlags fileFlagsOf(uint32_t f, uint32_t maxComponentLength) {
  TFileFlags flags;
  static const std::pair<uint32_t, TFileFlag> table[] = {
      {plat::kFileCasePreservedNames, fsCaseIsPreserved},
      {plat::kFileCaseSensitiveSearch, fsCaseSensitive},
      {plat::kFileUnicodeOnDisk, fsUnicodeStoredOnDisk},
      {plat::kFilePersistentAcls, fsPersistentAcls},
      {plat::kFileFileCompression, fsFileCompression},
      {plat::kFileVolumeIsCompressed, fsVolumeIsCompressed},
      {plat::kFileSupportsEncryption, fsEncryptedFileSystemSupport},
      {plat::kFileSupportsObjectIds, fsObjectIDsSupport},
      {plat::kFileSupportsReparsePoints, fsReparsePointsSupport},
      {plat::kFileSupportsSparseFiles, fsSparseFilesSupport},
      {plat::kFileVolumeQuotas, fsDiskQuotasSupport},
  };
  for (const auto& [bit, flag] : table)
    if (f & bit) flags.include(flag);
  // A maximum name component of exactly 255 marks long file names.
  if (maxComponentLength == 255) flags.include(fsLongFileNames);
  return flags;
}

std::string formatVolumeSerial(uint32_t serial) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out = "0000-0000";
  for (int i = 0; i < 8; ++i) {
    // Nibbles are written most significant first, skipping the dash at index 4: 0x1234ABCD gives
    // "1234-ABCD".
    const int pos = i < 4 ? i : i + 1;
    out[static_cast<size_t>(pos)] = hex[(serial >> (28 - 4 * i)) & 0xF];
  }
  return out;
}

void ReadDriveInfo(plat::Platform& platform, std::string_view sign, TDiskInfo& info) {
  // Start from a cleared record: nothing of an earlier drive may remain.
  info = TDiskInfo{};
  info.Sign = std::string(sign.substr(0, 2));
  const std::string root = rootOf(sign);
  plat::DriveSource& drives = platform.drives();
  const uint32_t type = drives.driveType(root);
  // Drive types above dtRAMDisk become dtUnknown.
  info.MediaType = type <= dtRAMDisk ? static_cast<TMediaType>(type) : dtUnknown;
  // Without media, only Sign and MediaType are filled.
  if (!IsMediaPresent(platform, sign)) return;

  std::optional<plat::DiskFreeSpace> fs;
  try {
    fs = drives.diskFreeSpace(root);
  } catch (const plat::DriveError&) {
    fs.reset();
  }
  if (!fs) return;  // the media went away: as without media
  info.SectorsPerCluster = fs->sectorsPerCluster;
  info.BytesPerSector = fs->bytesPerSector;
  info.FreeClusters = fs->freeClusters;
  info.TotalClusters = fs->totalClusters;

  std::optional<plat::DiskFreeSpaceEx> ex;
  try {
    if (drives.hasDiskFreeSpaceEx(root)) ex = drives.diskFreeSpaceEx(root);
  } catch (const plat::DriveError&) {
    ex.reset();
  }
  // The extended query gives byte counts directly. Without it they come from clusters: 8 sectors
  // of 512 bytes make a 4096-byte cluster, so 1000 total clusters give a capacity of 4,096,000.
  if (ex) {
    info.FreeSpace = toInt64(ex->freeBytesAvailable);
    info.Capacity = toInt64(ex->totalBytes);
  } else {
    const uint64_t cluster = static_cast<uint64_t>(info.SectorsPerCluster) * info.BytesPerSector;
    info.Capacity = toInt64(static_cast<uint64_t>(info.TotalClusters) * cluster);
    info.FreeSpace = toInt64(static_cast<uint64_t>(info.FreeClusters) * cluster);
  }

  std::optional<plat::VolumeInformation> vol;
  try {
    vol = drives.volumeInformation(root);
  } catch (const plat::DriveError&) {
    vol.reset();
  }
  // Volume information that cannot be read leaves the label, file system, serial and flags at
  // their cleared values.
  if (vol) {
    info.VolumeLabel = vol->label;
    info.FileSystem = vol->fileSystem;
    // A serial that cannot be read is left empty, not written as 0000-0000.
    info.Serial = vol->serial.value_or(0);
    info.SerialNumber = vol->serial ? formatVolumeSerial(*vol->serial) : std::string();
    info.FileFlags = fileFlagsOf(vol->fileSystemFlags, vol->maxComponentLength);
  }
}

std::string MediaTypeName(TMediaType type) {
  switch (type) {
    case dtUnknown:
      return "Unknown";
    case dtNotExists:
      return "Not Exists";
    case dtRemovable:
      return "Removable";
    case dtFixed:
      return "Fixed";
    case dtRemote:
      return "Remote";
    case dtCDROM:
      return "CDROM";
    case dtRAMDisk:
      return "RAMDisk";
  }
  // Reached only for a value outside the named enumerators.
  return "Unknown";
}

// ---- Dates ----------------------------------------------------------------

bool IsLeapYear(uint16_t year) { return plat::isLeapYear(year); }

int DaysInMonthOf(plat::DateTime date) {
  const plat::DateParts p = plat::decodeDateTime(date);
  return plat::daysInMonth(p.year, p.month);
}

namespace {

// The date, or a DateError naming it when it cannot exist.
plat::DateTime checkedDate(int year, int month, int day) {
  try {
    return plat::encodeDate(year, month, day);
  } catch (const plat::DateError& e) {
    throw plat::DateError(std::string(e.what()) + ": " + std::to_string(year) + "-" + std::to_string(month) + "-" +
                          std::to_string(day));
  }
}

}  // namespace

plat::DateTime NthWeekdayDate(int year, int month, int week, int weekday) {
  // Weeks 1 to 4 count from the month's first matching weekday, week 5 means the last one, and any
  // other week gives 0.
  int day;
  if (week >= 1 && week <= 4) {
    const int d = plat::dayOfWeek(checkedDate(year, month, 1));
    // e is the day of the first match: if the 1st has d 3 and weekday is 5, e is 3, and week 2
    // then gives day 10.
    int e = weekday + 1 - d;
    if (e <= 0) e += 7;
    day = e + 7 * (week - 1);
  } else if (week == 5) {
    const int n = DaysInMonthOf(checkedDate(year, month, 1));
    const int d = plat::dayOfWeek(checkedDate(year, month, n));
    // Counts back from the last day n: with n 31, d 4 and weekday 6, day is 33, past the end, so
    // it becomes 26.
    day = weekday - d + n;
    if (day > n) day -= 7;
  } else {
    return 0;
  }
  return checkedDate(year, month, day);
}

plat::DateTime TransitionDate(const TSystemTime& t, int year) {
  // A zero month means the record holds no transition, giving 0.
  if (t.wMonth == 0) return 0;
  plat::DateTime time;
  try {
    time = plat::encodeTime(t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
  } catch (const plat::DateError& e) {
    throw plat::DateError(std::string(e.what()) + ": " + std::to_string(t.wHour) + ":" + std::to_string(t.wMinute) +
                          ":" + std::to_string(t.wSecond) + "." + std::to_string(t.wMilliseconds));
  }
  // A nonzero year makes the record an absolute date. Otherwise wDay holds the week number and
  // wDayOfWeek is passed plus one as the weekday.
  if (t.wYear != 0) return checkedDate(t.wYear, t.wMonth, t.wDay) + time;
  return NthWeekdayDate(year, t.wMonth, t.wDay, t.wDayOfWeek + 1) + time;
}
