#include "collect/ksi_disk.h"

void TDisk::GetInfo() {}

void TDisk::WriteSection(ScanText& list) const {
  scantext::appendTag(list, "DISK");
  scantext::appendEndTag(list, "DISK");
}
