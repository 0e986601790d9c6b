#pragma once
// Operating-system facts beyond the system source: the extended version
// record and the time zone.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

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

std::unique_ptr<OsSource> makeLiveOsSource();
// {"versionEx": {"productType": 1, "suiteMask": 274, "servicePackMajor": 4,
//    "servicePackMinor": 0} | null (fails; also when missing),
//  "timeZone": {"bias": -60, "standardName": "CET", "standardBias": 0,
//    "standardDate": [0,10,0,5,3,0,0,0], "daylightName": "CEST",
//    "daylightDate": [0,3,0,5,2,0,0,0], "daylightBias": -60} | {"fail": "msg"}}
// Dates list wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds.
std::unique_ptr<OsSource> makeFixtureOsSource(const nlohmann::ordered_json& section);

// ---- Linux facts behind the live answers --------------------------------

// A POSIX TZ rule ("CET-1CEST,M3.5.0,M10.5.0/3") as a zone record; nullopt
// when the text is not a rule. Julian-day rules give no transition.
std::optional<TimeZoneInformation> parsePosixTimeZone(std::string_view rule);
// The POSIX rule in the footer of a TZif (version 2 or later) file's bytes;
// "" when there is none.
std::string tzifFooter(std::string_view bytes);

struct LocalZone {
  std::string id;  // the IANA name ("Europe/Berlin"), or the rule itself
  TimeZoneInformation info;
};
// The zone of this process: $TZ, else /etc/localtime; UTC when neither
// tells.
LocalZone readLocalZone();

// The value of one key of an os-release text, its quotes and escapes
// removed; "" when missing.
std::string osReleaseValue(std::string_view text, std::string_view key);
// The product name: PRETTY_NAME, else NAME and VERSION, else "Linux".
std::string osProductName(std::string_view osRelease);

// The 44-byte registry form of a zone (bias, standard bias, daylight bias,
// standard date, daylight date; little-endian).
std::string timeZoneRecordBytes(const TimeZoneInformation& tz);

}  // namespace plat
