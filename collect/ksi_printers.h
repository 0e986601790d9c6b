#pragma once
// The installed printers and the port each one prints to.
#include <cstdint>
#include <string>
#include <vector>

#include "collect/collector.h"
#include "collect/scan_text.h"

class TPrinters {
 public:
  explicit TPrinters(CollectorContext& ctx) : ctx_(ctx) {}
  void GetInfo();
  // Reads the printer keys; throws on a value that cannot be read.
  void ReadPrinters();
  void WriteSection(ScanText& list) const;

  int32_t DefaultIndex = 0;  // never set
  // Position i of both lists describes one printer.
  std::vector<std::string> Names;
  std::vector<std::string> Ports;

 private:
  CollectorContext& ctx_;
};
