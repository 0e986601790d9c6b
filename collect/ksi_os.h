#pragma once
// The OS section: platform, product name and numbers, registration, and
// the product type with its service pack. The time zone, folders and
// environment are kept for callers but not written.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "collect/collector.h"
#include "collect/scan_text.h"
#include "platform/common/datetime.h"
#include "platform/os_source.h"

enum TNtProductType { ptUnknown, ptWorkStation, ptServer, ptAdvancedServer };

enum TNTSuite : uint8_t {
  suSmallBusiness,
  suEnterprise,
  suBackOffice,
  suCommunications,
  suTerminal,
  suSmallBusinessRestricted,
  suEmbeddedNT,
  suDataCenter,
};

// A set of TNTSuite.
struct TNTSuites {
  uint8_t bits = 0;
  bool contains(TNTSuite s) const { return (bits >> s) & 1u; }
  void include(TNTSuite s) { bits = static_cast<uint8_t>(bits | (1u << s)); }
  bool operator==(const TNTSuites&) const = default;
};

class TNTSpecific {
 public:
  explicit TNTSpecific(CollectorContext& ctx) : ctx_(ctx) {}
  void GetInfo();
  // The product-type line and the two service-pack lines.
  void WriteNTLines(ScanText& list) const;

  TNtProductType ProductType = ptUnknown;
  TNTSuites InstalledSuites;
  uint16_t ServicePackMajorVersion = 0;
  uint16_t ServicePackMinorVersion = 0;

 private:
  CollectorContext& ctx_;
};

class TTimeZone {
 public:
  explicit TTimeZone(CollectorContext& ctx) : ctx_(ctx) {}
  void GetInfo();

  std::string DisplayName;
  std::string StandardName;
  std::string DaylightName;
  plat::DateTime DaylightStart = 0;
  plat::DateTime StandardStart = 0;
  int32_t Bias = 0;
  int32_t DaylightBias = 0;
  int32_t StandardBias = 0;
  std::string MapID;

 private:
  CollectorContext& ctx_;
};

// Equal biases, transition rules and (case-sensitive) names.
bool SameTimeZone(const plat::TimeZoneInformation& a, const plat::TimeZoneInformation& b);
// Field by field, unsigned, year first: -1, 0 or 1.
int CompareSystemTimes(const plat::SystemTime& a, const plat::SystemTime& b);
// Fills the transition dates and biases of a zone with daylight saving.
void GetZoneTransitions(const plat::TimeZoneInformation& zone, int year, TTimeZone& target);

class TOperatingSystem {
 public:
  explicit TOperatingSystem(CollectorContext& ctx);
  ~TOperatingSystem();
  void GetInfo();
  void WriteSection(ScanText& list) const;

  int32_t MajorVersion = 0;
  int32_t MinorVersion = 0;
  int32_t BuildNumber = 0;
  std::string Platform;
  std::string Version;
  std::string CSD;
  std::string ProductID;
  std::string ProductKey;
  std::string RegisteredUser;
  std::string RegisteredOrg;
  std::string DVDRegion;
  std::vector<std::string> Environment;
  std::vector<std::string> Folders;
  TTimeZone& TimeZone() { return *FTimeZone; }
  TNTSpecific& NTSpecific() { return *FNTSpecific; }
  const TTimeZone& TimeZone() const { return *FTimeZone; }
  const TNTSpecific& NTSpecific() const { return *FNTSpecific; }

 private:
  void readProductKey(bool& keyOpened);
  void readFolders();

  CollectorContext& ctx_;
  std::unique_ptr<TTimeZone> FTimeZone;
  std::unique_ptr<TNTSpecific> FNTSpecific;
};
