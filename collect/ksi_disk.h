#pragma once
#include "collect/collector.h"
#include "collect/scan_text.h"

class TDisk {
 public:
  explicit TDisk(CollectorContext& ctx) : ctx_(ctx) {}
  void GetInfo();
  void WriteSection(ScanText& list) const;

 private:
  CollectorContext& ctx_;
};
