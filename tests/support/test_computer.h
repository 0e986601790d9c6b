#pragma once
// The computer a collector test scans: a platform (a JSON fixture or this
// computer's live backend), the start-up state, an error-box recorder, and
// the context that ties them together for the collectors.
#include <cstdint>
#include <memory>

#include <nlohmann/json.hpp>

#include "collect/collector.h"
#include "collect/kestrel_routines.h"
#include "platform/live/live_roots.h"
#include "platform/platform.h"
#include "support/test_support.h"

namespace testsupport {

struct TestComputer {
  // A fixture computer with the state its start-up reads, as a scan has it.
  explicit TestComputer(const nlohmann::ordered_json& description);
  // A fixture computer playing Windows kind `kind`: that kind's flags and
  // class key, no start-up names.
  TestComputer(const nlohmann::ordered_json& description, uint8_t kind);
  // This computer through the live backend; `roots` points its readers at a
  // small copy (a sysfs tree, a package database, a host name file). Defined
  // in test_support_live.
  static TestComputer live(const plat::LiveRoots& roots = {});

  // `ctx` refers to the members: neither copied nor moved.
  TestComputer(TestComputer&&) = delete;
  TestComputer& operator=(TestComputer&&) = delete;

  std::unique_ptr<plat::Platform> platform;
  KestrelState state;
  RecordingErrors errors;
  CollectorContext ctx;

 private:
  explicit TestComputer(std::unique_ptr<plat::Platform> started);
  TestComputer(std::unique_ptr<plat::Platform> p, const KestrelState& s);
};

}  // namespace testsupport
