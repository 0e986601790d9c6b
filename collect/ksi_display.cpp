#include "collect/ksi_display.h"

void TDisplay::GetInfo() {}

void TDisplay::WriteSection(ScanText& list) const {
  scantext::appendTag(list, "DISPLAY");
  scantext::appendValue(list, "");
  scantext::appendValue(list, "");
  scantext::appendValue(list, "");
  scantext::appendInt(list, 0);
  scantext::appendEndTag(list, "DISPLAY");
}
