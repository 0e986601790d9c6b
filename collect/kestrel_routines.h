#pragma once
// State fixed at start-up and the small routines the collectors share.
// Every routine reads the computer through the Platform it is given.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "collect/scan_text.h"
#include "platform/common/datetime.h"
#include "platform/system_source.h"

namespace plat {
class Platform;
}
struct CollectorContext;

struct KestrelState {
  uint8_t WindowsKind = 0;
  bool IsWinNT = false;
  bool IsWin95 = false;
  bool IsWin95OSR2 = false;
  bool IsWin98 = false;
  bool IsWin98SE = false;
  bool IsWin2000 = false;
  bool IsWinME = false;
  bool IsWinXP = false;
  std::string DeviceClassKey = "SYSTEM\\CurrentControlSet\\Services\\Class";
  std::string WindowsName;
  std::string StartUserName;
  std::string StartComputerName;
  std::string ProfileFolder;

  // IsWinNT or IsWin2000 or IsWinXP.
  bool isNTLike() const { return IsWinNT || IsWin2000 || IsWinXP; }
};

// The start-up: reads the Windows kind, its flags and the start names.
KestrelState kestrelStartup(plat::Platform& platform);
// The kind-dependent part of the state (flags, DeviceClassKey,
// WindowsName) for one kind; the names stay empty. Handy for tests that
// play a given Windows kind.
KestrelState kestrelStateForKind(uint8_t kind);

// ---- Windows kind -------------------------------------------------------

// Kind 0..9 of a version record (the kind table).
uint8_t windowsKindOf(const plat::VersionRecord& version);
// Kind of the running system, from the platform's version record.
uint8_t DetectWindowsKind(plat::Platform& platform);

// ---- Management queries and registry classes ---------------------------

// Value of a property over all rows of a class; the last row decides.
// Empty on any failure. `server` "" is this computer.
std::string QueryWmiProperty(plat::Platform& platform, const std::string& server, const std::string& className,
                             const std::string& propertyName);

// Collects `valueName` of every instance of the first class key under
// `classKeyPath` whose "Class" value is `className`; returns that class
// key's name. Swallows every failure, keeping what was collected.
std::string CollectClassValues(plat::Platform& platform, const KestrelState& state, const std::string& classKeyPath,
                               const std::string& className, const std::string& valueName,
                               std::vector<std::string>& list);
std::string CollectClassValues(CollectorContext& ctx, const std::string& classKeyPath, const std::string& className,
                               const std::string& valueName, std::vector<std::string>& list);

// ---- Names --------------------------------------------------------------

// The computer name: the configured name from the registry when present,
// else the system's; never cut short.
std::string ReadComputerName(plat::Platform& platform);
// The first non-empty of the network, environment, system (or NetWare)
// user names; "NONE" when none answers.
std::string ReadUserName(plat::Platform& platform);
std::string ReadNetworkUserName(plat::Platform& platform);
std::string ReadEnvUserName(plat::Platform& platform);
std::string ReadNetWareUserName(plat::Platform& platform);

// ---- Text helpers -------------------------------------------------------

// Up time as words or clock text.
std::string FormatDuration(bool WholeSeconds, bool AllUnits, bool ClockStyle, int64_t seconds);
// prefix + "=" + item for each item; `countKey` is not written.
void AppendListLines(const std::vector<std::string>& items, const std::string& countKey, const std::string& prefix,
                     ScanText& text);
// Bytes up to the first double NUL, the NULs dropped ("ab\0cd\0\0" -> "abcd").
std::string MultiStringToText(std::string_view buffer);
// Every occurrence of `pattern` (without regard to ASCII case) replaced;
// an empty pattern leaves the text as it is.
std::string ReplaceText(std::string_view text, std::string_view pattern, std::string_view replacement);
// Characters in reverse order (a UTF-8 sequence stays whole).
std::string ReverseText(std::string_view text);

// ---- Environment and folders -------------------------------------------

// The entries of the environment block that end within its first 4096 bytes.
void ReadEnvironment(plat::Platform& platform, std::vector<std::string>& list);
// Path of a shell folder by CSIDL number; "" when it does not resolve.
// The owner window is not used.
std::string ReadSpecialFolder(plat::Platform& platform, uintptr_t ownerWindow, int csidl);
// The desktop folder without its last component.
std::string ReadProfileFolder(plat::Platform& platform);

// ---- Drives -------------------------------------------------------------

using TDiskSign = std::string;  // at most 2 characters, such as "C:"

enum TMediaType : uint8_t { dtUnknown, dtNotExists, dtRemovable, dtFixed, dtRemote, dtCDROM, dtRAMDisk };

enum TFileFlag : uint8_t {
  fsCaseIsPreserved,
  fsCaseSensitive,
  fsUnicodeStoredOnDisk,
  fsPersistentAcls,
  fsFileCompression,
  fsVolumeIsCompressed,
  fsLongFileNames,
  fsEncryptedFileSystemSupport,
  fsObjectIDsSupport,
  fsReparsePointsSupport,
  fsSparseFilesSupport,
  fsDiskQuotasSupport,
};

// A set of TFileFlag.
struct TFileFlags {
  uint16_t bits = 0;
  bool contains(TFileFlag f) const { return (bits >> f) & 1u; }
  void include(TFileFlag f) { bits = static_cast<uint16_t>(bits | (1u << f)); }
  bool empty() const { return bits == 0; }
  bool operator==(const TFileFlags&) const = default;
};

struct TDiskInfo {
  TDiskSign Sign;
  TMediaType MediaType = dtUnknown;
  TFileFlags FileFlags;
  uint32_t SectorsPerCluster = 0;
  uint32_t BytesPerSector = 0;
  uint32_t FreeClusters = 0;
  uint32_t TotalClusters = 0;
  uint32_t Serial = 0;
  int64_t Capacity = 0;
  int64_t FreeSpace = 0;
  std::string VolumeLabel;
  std::string SerialNumber;
  std::string FileSystem;
};

// True when the drive answers a free-space query.
bool IsMediaPresent(plat::Platform& platform, std::string_view sign);
// Fills `info` for the drive; the record is cleared first, so nothing of an
// earlier drive remains.
void ReadDriveInfo(plat::Platform& platform, std::string_view sign, TDiskInfo& info);
std::string MediaTypeName(TMediaType type);
// File flags from the volume's file-system flags and maximum name length.
TFileFlags fileFlagsOf(uint32_t fileSystemFlags, uint32_t maxComponentLength);
// "%.4X-%.4X" of the high and low words.
std::string formatVolumeSerial(uint32_t serial);

// ---- Dates --------------------------------------------------------------

using TSystemTime = plat::SystemTime;

bool IsLeapYear(uint16_t year);
// 28..31 for the month of `date`.
int DaysInMonthOf(plat::DateTime date);
// Day `week` (1..4, 5 = last) of `weekday` (1 Sunday..7 Saturday) in the
// month; 0 when the week is out of range. Throws plat::DateError for a
// date that cannot exist.
plat::DateTime NthWeekdayDate(int year, int month, int week, int weekday);
// The moment of a zone transition in `year`; 0 when there is none.
// Throws plat::DateError for a date that cannot exist.
plat::DateTime TransitionDate(const TSystemTime& transition, int year);
