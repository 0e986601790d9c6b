#include "collect/ksi_devices.h"

void TDevices::GetInfo() {}

void TDevices::WriteSection(ScanText& list) const {
  scantext::appendTag(list, "DEVICES");
  scantext::appendEndTag(list, "DEVICES");
}
