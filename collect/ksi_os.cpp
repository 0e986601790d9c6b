#include "collect/ksi_os.h"

void TOperatingSystem::GetInfo() {}

void TOperatingSystem::WriteSection(ScanText& list) const {
  scantext::appendTag(list, "OS");
  scantext::appendValue(list, "");
  scantext::appendValue(list, "");
  scantext::appendInt(list, 0);
  scantext::appendInt(list, 0);
  scantext::appendInt(list, 0);
  scantext::appendValue(list, "");
  scantext::appendValue(list, "");
  scantext::appendValue(list, "");
  scantext::appendValue(list, "");
  scantext::appendValue(list, "Unknown");
  scantext::appendInt(list, 0);
  scantext::appendInt(list, 0);
  scantext::appendEndTag(list, "OS");
}
