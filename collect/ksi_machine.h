#pragma once
#include "collect/collector.h"
#include "collect/scan_text.h"

class TMachine {
 public:
  explicit TMachine(CollectorContext& ctx) : ctx_(ctx) {}
  void GetInfo(int wmiSwitch);
  void WriteSection(ScanText& list) const;

 private:
  CollectorContext& ctx_;
};
