#pragma once
// What the memory, machine, disk, OS and local identity tests share: the
// test computer and the error boxes it records.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "collect/kestrel_routines.h"
#include "collect/scan_text.h"
#include "support/test_computer.h"

namespace sysinfo_test {

using json = nlohmann::ordered_json;
using Boxes = std::vector<testsupport::RecordingErrors::Box>;

using testsupport::TestComputer;

}  // namespace sysinfo_test
