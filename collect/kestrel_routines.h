#pragma once
// State fixed at start-up and the small routines the collectors share.
#include <cstdint>
#include <string>

namespace plat {
class Platform;
}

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
KestrelState KestrelStartup(plat::Platform& platform);
