/*
 * Saves scan bytes through the whole-file saver, and turns a computer name into text fit for one
 * log line or for a file name.
 */
#include "scanner/scan_file.h"

#include "platform/common/whole_file.h"

void saveScanFile(const std::string& folder, const std::string& fileName, std::string_view bytes) {
  plat::saveWholeFile(folder, fileName, bytes, {"the scan file", {}});
}

std::string logTextOf(std::string_view computerName) {
  std::string text(computerName);
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
  return text;
}

std::string fileNameOf(std::string_view computerName) {
  std::string name = logTextOf(computerName);
  for (char& c : name)
    if (c == '/') c = '_';
  // A leading dot becomes "_", so ".pc" becomes "_pc". An empty name stays empty.
  if (!name.empty() && name.front() == '.') name.front() = '_';
  return name;
}
