#pragma once
// Clock, version record, names, environment and folders.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/common/datetime.h"

namespace plat {

// The version record of the system (GetVersionExA's answer).
struct VersionRecord {
  uint32_t platformId = 0;  // 0 Win32s, 1 9x family, 2 NT family
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t build = 0;
  std::string csd;  // service text, blanks kept
};

// Platform id of the live record: Linux, which no Windows kind names.
// Its major/minor/build are the kernel's release numbers.
inline constexpr uint32_t kLinuxPlatformId = 76;

// A SYSTEMTIME record (also a time-zone transition rule when wYear is 0).
struct SystemTime {
  uint16_t wYear = 0;
  uint16_t wMonth = 0;
  uint16_t wDayOfWeek = 0;
  uint16_t wDay = 0;
  uint16_t wHour = 0;
  uint16_t wMinute = 0;
  uint16_t wSecond = 0;
  uint16_t wMilliseconds = 0;
};

class SystemSource {
 public:
  virtual ~SystemSource() = default;
  // Local date and time now.
  virtual DateTime now() = 0;

  // The version record; nullopt when the query fails.
  virtual std::optional<VersionRecord> versionRecord() = 0;
  // The system's (active) computer name; nullopt when the call fails.
  virtual std::optional<std::string> computerName() = 0;
  // The user name of the default network provider; nullopt on failure.
  virtual std::optional<std::string> networkUserName() = 0;
  // The name of the user the process runs as; nullopt on failure.
  virtual std::optional<std::string> userName() = 0;
  // One environment variable, names matched as the system does (without
  // regard to case on Windows and in fixtures); nullopt when unset.
  virtual std::optional<std::string> environmentVariable(std::string_view name) = 0;
  // The environment block: "NAME=value\0" entries, then one more "\0".
  virtual std::string environmentBlock() = 0;
  // Path of a shell folder by CSIDL number; nullopt when it does not resolve.
  virtual std::optional<std::string> specialFolder(int csidl) = 0;
  // The separator of path components in the paths above ('\\' or '/').
  virtual char pathDelimiter() = 0;
  // The Windows, system and temporary folders; nullopt when there is none.
  virtual std::optional<std::string> windowsDirectory() = 0;
  virtual std::optional<std::string> systemDirectory() = 0;
  virtual std::optional<std::string> tempPath() = 0;  // ends with the delimiter
};

}  // namespace plat
