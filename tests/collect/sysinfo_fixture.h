#pragma once
// A fixture computer with a recording error sink, for the memory, machine,
// disk and OS collector tests.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "collect/collector.h"
#include "collect/kestrel_routines.h"
#include "collect/scan_text.h"
#include "platform/platform.h"

namespace sysinfo_test {

using json = nlohmann::ordered_json;

struct Box {
  std::string caption;
  std::string text;
  bool operator==(const Box&) const = default;
};

class RecordingErrors : public ErrorReporter {
 public:
  void showError(const std::string& caption, const std::string& text) override { boxes.push_back({caption, text}); }
  std::vector<Box> boxes;
};

// One computer of a given Windows kind, described in JSON.
struct Computer {
  explicit Computer(const json& description, uint8_t kind = 0)
      : platform(plat::makeFixturePlatform(description)), state(KestrelStateForKind(kind)), ctx{*platform, errors, state} {}

  std::unique_ptr<plat::Platform> platform;
  RecordingErrors errors;
  KestrelState state;
  CollectorContext ctx;
};

// The live computer, as the scan sees it (kind 0).
struct LiveComputer {
  LiveComputer() : platform(plat::makeLivePlatform()), state(KestrelStartup(*platform)), ctx{*platform, errors, state} {}

  std::unique_ptr<plat::Platform> platform;
  RecordingErrors errors;
  KestrelState state;
  CollectorContext ctx;
};

}  // namespace sysinfo_test
