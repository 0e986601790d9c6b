#pragma once
#include "collect/collector.h"
#include "collect/scan_text.h"

class TNetwork {
 public:
  explicit TNetwork(CollectorContext& ctx) : ctx_(ctx) {}
  void GetInfo();
  void WriteSection(ScanText& list) const;

 private:
  CollectorContext& ctx_;
};
