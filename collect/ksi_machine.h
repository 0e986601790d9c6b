#pragma once
// The MACHINE section: names, BIOS texts, boot time, computer kind and the
// maker's product facts.
#include <string>

#include "collect/collector.h"
#include "collect/scan_text.h"
#include "platform/common/datetime.h"

class TMachine {
 public:
  explicit TMachine(CollectorContext& ctx) : ctx_(ctx) {}
  // wmiSwitch 1 adds the management queries.
  void GetInfo(int wmiSwitch);
  void WriteSection(ScanText& list) const;
  // Seconds since the computer started; also kept in SystemUpTime.
  double GetUpTime();
  void GetWMIInfo();

  std::string Name;
  std::string User;
  double SystemUpTime = 0;
  plat::DateTime LastBoot = 0;
  std::string BIOSCopyright;
  std::string BIOSDate;
  std::string BIOSExtendedInfo;
  std::string BIOSName;
  bool CapsLock = false;
  bool NumLock = false;
  bool ScrollLock = false;
  std::string Computer;
  std::string Serial;
  std::string Manufacturer;
  std::string Model;
  std::string AssetTag;

 private:
  void readBIOS();
  CollectorContext& ctx_;
};
