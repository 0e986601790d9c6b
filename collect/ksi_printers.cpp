#include "collect/ksi_printers.h"

void TPrinters::GetInfo() {}

void TPrinters::WriteSection(ScanText& list) const {
  scantext::appendTag(list, "PRINTER");
  scantext::appendEndTag(list, "PRINTER");
}
