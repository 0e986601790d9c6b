#pragma once
// Scan files for the tracker's tests: the golden fixture computer under
// other names.
#include <string>

#include <gtest/gtest.h>

#include "collect/scan_text.h"
#include "platform/common/text.h"

namespace qztest {

inline ScanText goldenScanFile() {
  std::string bytes;
  EXPECT_TRUE(plat::readTextFile(std::string(QZ_FIXTURES_DIR) + "/import/golden.txt", bytes));
  return scantext::fromFileBytes(bytes);
}

// The golden scan file with another machine (and user) name.
inline std::string scanFileFor(const std::string& machine, const std::string& user = "bob") {
  ScanText t = goldenScanFile();
  for (size_t i = 0; i + 2 < t.size(); ++i)
    if (t[i] == "<MACHINE>") {
      t[i + 1] = "=" + machine;
      t[i + 2] = "=" + user;
      break;
    }
  return scantext::toFileBytes(t);
}

}  // namespace qztest
