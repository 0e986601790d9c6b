#pragma once
#include "collect/collector.h"
#include "collect/scan_text.h"

class TDevices {
 public:
  explicit TDevices(CollectorContext& ctx) : ctx_(ctx) {}
  void GetInfo();
  void WriteSection(ScanText& list) const;

 private:
  CollectorContext& ctx_;
};
