/*
 * Merges every .json file of a folder into one object, reads this computer's name without going
 * through the code under test, and splits a file into lines. deepMerge recurses only where both
 * sides are objects, so a later file overrides an earlier one leaf by leaf.
 */
#include "support/test_support.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "collect/kestrel_routines.h"
#include "platform/fixture/fixture_platform.h"

namespace testsupport {

void deepMerge(nlohmann::ordered_json& base, const nlohmann::ordered_json& patch) {
  // Example: base {"a":{"x":1}} with patch {"a":{"y":2}} gives {"a":{"x":1,"y":2}}. A patch of
  // {"a":3} replaces the whole object, and arrays are replaced, never appended.
  if (!base.is_object() || !patch.is_object()) {
    base = patch;
    return;
  }
  for (const auto& [key, value] : patch.items()) {
    if (base.contains(key)) deepMerge(base[key], value);
    else base[key] = value;
  }
}

nlohmann::ordered_json loadMergedFixture(const std::string& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().extension() == ".json") files.push_back(e.path());
  // directory_iterator yields files in no set order. Sorting makes the merge repeatable, and the
  // later file name wins on a conflicting key.
  std::sort(files.begin(), files.end());
  nlohmann::ordered_json merged = nlohmann::ordered_json::object();
  for (const auto& f : files) {
    std::ifstream in(f);
    deepMerge(merged, nlohmann::ordered_json::parse(in));
  }
  return merged;
}

std::string fixturePath(const std::string& relative) { return std::string(QZ_FIXTURES_DIR) + "/" + relative; }

std::string thisComputerName() {
  std::ifstream in("/etc/hostname");
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);  // a byte-order mark
    first = false;
    const size_t b = line.find_first_not_of(" \t\r");
    if (b == std::string::npos || line[b] == '#') continue;
    // The length runs from the first to the last non-blank character, so it is at least 1.
    return line.substr(b, line.find_last_not_of(" \t\r") - b + 1);
  }
  char host[256] = {};
  // Only 255 bytes are passed, so the zeroed last byte still ends the string if the name is cut.
  gethostname(host, sizeof host - 1);
  return host;
}

std::vector<std::string> readLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return scantext::fromFileBytes(ss.str());
}

}  // namespace testsupport
