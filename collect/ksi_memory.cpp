#include "collect/ksi_memory.h"

void TMemory::GetInfo() {}

void TMemory::WriteSection(ScanText& list) const {
  scantext::appendTag(list, "MEMORY");
  scantext::appendMegabytes(list, 0);
  scantext::appendMegabytes(list, 0);
  scantext::appendMegabytes(list, 0);
  scantext::appendMegabytes(list, 0);
  scantext::appendEndTag(list, "MEMORY");
}
