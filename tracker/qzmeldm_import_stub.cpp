// Stands in for the scan-text import until scan_import.cpp defines it;
// remove this file then.
#include "tracker/qzmeldm.h"

void Tdm::ImportScanText(const QStringList&, int, LogSink&) {
  throw std::logic_error("ImportScanText: not implemented");
}
