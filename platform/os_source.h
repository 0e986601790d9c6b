#pragma once
// Operating-system facts beyond the system source: the extended version
// record and the time zone.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/system_source.h"

namespace plat {

// The extended version record (product type, suites, service pack).
struct VersionExRecord {
  uint8_t productType = 0;  // 1 workstation, 2 domain controller, 3 server
  uint16_t suiteMask = 0;
  uint16_t servicePackMajor = 0;
  uint16_t servicePackMinor = 0;
};

// The current time zone, as GetTimeZoneInformation describes it: biases in
// minutes (UTC = local + bias), transition rules with wYear 0.
struct TimeZoneInformation {
  int32_t bias = 0;
  std::string standardName;
  SystemTime standardDate;
  int32_t standardBias = 0;
  std::string daylightName;
  SystemTime daylightDate;
  int32_t daylightBias = 0;
};

class OsSource {
 public:
  virtual ~OsSource() = default;
  // nullopt when the extended call fails.
  virtual std::optional<VersionExRecord> versionEx() = 0;
  // Throws std::runtime_error when the zone cannot be read.
  virtual TimeZoneInformation timeZoneInformation() = 0;
};

}  // namespace plat
