#pragma once
// Recorders and fixture helpers shared by the test programs.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "collect/collector.h"
#include "collect/computer_info.h"
#include "collect/scan_driver.h"
#include "platform/platform.h"
#include "support/recorders.h"

namespace testsupport {

// Merges `patch` into `base`: objects merge key by key, anything else is
// replaced.
void deepMerge(nlohmann::ordered_json& base, const nlohmann::ordered_json& patch);
// All *.json files of a folder, merged in file-name order.
nlohmann::ordered_json loadMergedFixture(const std::string& folder);
std::string fixturePath(const std::string& relative);
// Reads a text file's lines (LF or CR LF).
std::vector<std::string> readLines(const std::string& path);
// This computer's name, read apart from the code under test: the first line
// of /etc/hostname that is neither blank nor a comment, else the running
// host name.
std::string thisComputerName();

}  // namespace testsupport
