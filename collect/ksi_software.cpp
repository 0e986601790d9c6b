#include "collect/ksi_software.h"

void TSoftware::GetInfo() {}

void TSoftware::WriteSection(ScanText& list) const {
  scantext::appendTag(list, "SOFTWARE");
  scantext::appendEndTag(list, "SOFTWARE");
}
