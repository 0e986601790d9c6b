#pragma once
// The device list: every device instance of the registry's enumeration
// tree with its class, names, driver and service, sorted by class name.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "collect/collector.h"
#include "collect/scan_text.h"

namespace plat {
class Registry;
}

struct TDevice {
  std::string ClassName;
  std::string ClassDesc;
  std::string ClassIcon;
  std::string FriendlyName;
  std::string DeviceDesc;
  std::string ClassGUID;
  std::string Mfg;
  std::string Location;
  std::string HardwareID;
  std::string DriverDate;
  std::string DriverVersion;
  std::string DriverProvider;
  std::string Service;
  std::string ServiceName;
  std::string ServiceGroup;
  int32_t ServiceType = 0;
  std::string RegKey;
  uint8_t DeviceClass = 0;
};

extern const std::array<const char*, 35> DeviceClassNames;

// Class numbers the other collectors pick devices by.
constexpr uint8_t DeviceClassDisplay = 3;
constexpr uint8_t DeviceClassNet = 21;
constexpr uint8_t DeviceClassUnknown = 24;

class TDevices {
 public:
  explicit TDevices(CollectorContext& ctx);
  ~TDevices();

  int DeviceCount = 0;
  // A value of the wrong type counts as missing for its field; the first such
  // message is shown once per walk. The private lists of the display and
  // network collectors turn this off, so a scan shows it once.
  bool ReportSkippedValues = true;

  void GetInfo();
  void WriteSection(ScanText& list) const;
  // Copies the record at `index`; an index outside the list leaves `device` as it was.
  void GetDevice(int index, TDevice& device) const;
  static uint8_t GetDeviceClass(const std::string& className);
  void ClearDevices();

 private:
  void EnumerateDevices();
  void readInstance(plat::Registry& reg, const std::string& enumerator, const std::string& path,
                    TDevice& device);
  void ReadClassInfo(const std::string& classGUID, TDevice& device);
  void ReadDriverInfo(std::string driver, TDevice& device);
  void ReadServiceInfo(const std::string& service, std::string& displayName, std::string& group,
                       int32_t& type);
  std::string readText(const plat::Registry& reg, const char* name);
  std::string readMultiText(const plat::Registry& reg, const char* name);
  std::string classRoot() const;

  CollectorContext& ctx_;
  bool ntLike_;
  std::vector<std::unique_ptr<TDevice>> list_;
  std::string skipped_;  // first value skipped for its type during the walk
};

// The devices of one class number, in list order, from a private list that
// reports no skipped values (the scan's own list reports them).
std::vector<TDevice> devicesOfClass(CollectorContext& ctx, uint8_t deviceClass);
