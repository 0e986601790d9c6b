/*
 * Gives the benchmark programs error reporting on stderr, progress and log sinks that discard
 * everything, and a timer that reports the median of repeated runs. LiveComputer puts the live
 * platform, its startup state and a collector context into one object that a scan can be driven
 * from.
 */
#pragma once
// What the benchmark programs share: quiet sinks and the median timer.
#include <algorithm>
#include <chrono>
#include <memory>
#include <cstdio>
#include <string>
#include <vector>

#include "collect/collector.h"
#include "collect/computer_info.h"
#include "collect/kestrel_routines.h"
#include "collect/scan_driver.h"
#include "platform/live/live_platform.h"
#include "platform/platform.h"
#include "platform/text_log.h"

namespace bench {

using Clock = std::chrono::steady_clock;

struct PrintErrors : ErrorReporter {
  void showError(const std::string& caption, const std::string& text) override {
    std::fprintf(stderr, "error box: %s: %s\n", caption.c_str(), text.c_str());
  }
};

struct NoProgress : ProgressSink {
  void setPosition(int) override {}
};

struct NullLog : TextLog {
  void addLine(const std::string&) override {}
};

// Takes a copy so the caller's order is kept. With an even count it returns the upper middle: four
// times give index 2, the third smallest. An empty vector gives 0.
inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

inline double msSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Each call of f is timed on its own. A runs value of zero or less gives 0.
template <class F>
double medianMs(int runs, F&& f) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    auto t0 = Clock::now();
    f();
    t.push_back(msSince(t0));
  }
  return median(t);
}

// This computer, ready to be scanned as the windows scan it.
struct LiveComputer {
  // Members are built in declaration order, so platform must stay first: state, ctx and qvcomputer
  // all dereference it.
  explicit LiveComputer(const plat::LiveRoots& roots = {}) : platform(plat::makeLivePlatform(roots)) {}
  std::unique_ptr<plat::Platform> platform;
  KestrelState state = kestrelStartup(*platform);
  PrintErrors errors;
  CollectorContext ctx{*platform, errors, state};
  PlatformComputerInfo qvcomputer{*platform};
  NoProgress progress;
};

}  // namespace bench
