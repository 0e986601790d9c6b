#include "collect/ksi_network.h"

void TNetwork::GetInfo() {}

void TNetwork::WriteSection(ScanText& list) const {
  scantext::appendTag(list, "NETW");
  scantext::appendEndTag(list, "NETW");
}
