#include "collect/ksi_machine.h"

void TMachine::GetInfo(int) {}

void TMachine::WriteSection(ScanText& list) const {
  scantext::appendTag(list, "MACHINE");
  scantext::appendValue(list, "");
  scantext::appendValue(list, "");
  scantext::appendValue(list, "");
  scantext::appendValue(list, "");
  scantext::appendValue(list, "");
  scantext::appendValue(list, "");
  scantext::appendValue(list, "");
  scantext::appendValue(list, "");
  scantext::appendValue(list, "");
  scantext::appendValue(list, "");
  scantext::appendValue(list, "");
  scantext::appendValue(list, "");
  scantext::appendValue(list, "");
  scantext::appendEndTag(list, "MACHINE");
}
