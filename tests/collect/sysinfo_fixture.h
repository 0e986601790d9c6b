#pragma once
// Fixture and live computers for the memory, machine, disk, OS and local
// identity tests: the shared fixture computer, playing a chosen Windows kind.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "collect/kestrel_routines.h"
#include "collect/scan_text.h"
#include "support/test_support.h"

namespace sysinfo_test {

using json = nlohmann::ordered_json;
using Boxes = std::vector<testsupport::RecordingErrors::Box>;

struct Computer : testsupport::FixtureComputer {
  explicit Computer(const json& description, uint8_t kind = 0) : FixtureComputer(description) {
    state = KestrelStateForKind(kind);
  }
};

// The live computer, as the scan sees it.
struct LiveComputer {
  LiveComputer() : platform(plat::makeLivePlatform()), state(KestrelStartup(*platform)), ctx{*platform, errors, state} {}

  std::unique_ptr<plat::Platform> platform;
  testsupport::RecordingErrors errors;
  KestrelState state;
  CollectorContext ctx;
};

}  // namespace sysinfo_test
