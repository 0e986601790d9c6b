#pragma once
// The installed programs listed as removable: nine items per program.
#include <string>
#include <vector>

#include "collect/collector.h"
#include "collect/scan_text.h"

class TSoftware {
 public:
  explicit TSoftware(CollectorContext& ctx) : ctx_(ctx) {}
  void GetInfo();
  void WriteSection(ScanText& list) const;

  // DisplayName, DisplayVersion, InstallDate, InstallLocation, InstallSource,
  // ProductID, Publisher, RegCompany, RegOwner, for each program in turn.
  std::vector<std::string> Installed;

 private:
  void readInstalled();

  CollectorContext& ctx_;
};
