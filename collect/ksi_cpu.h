#pragma once
#include "collect/collector.h"
#include "collect/scan_text.h"

class TCPU {
 public:
  explicit TCPU(CollectorContext& ctx) : ctx_(ctx) {}
  void GetInfo(int wmiSwitch);

 private:
  CollectorContext& ctx_;
};
