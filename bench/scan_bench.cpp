// Runs the whole scan road of this computer without a window, as the
// windows do, and prints the median time per scan and per collector step.
// With --held-x the screen is read through one X connection the benchmark
// holds, as the programs hand theirs in; else through one opened per read.
//   scan_bench [runs] [dpkg folder] [--held-x]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "collect/computer_info.h"
#include "collect/kestrel_routines.h"
#include "collect/scan_driver.h"
#include "platform/live/live_roots.h"
#include "platform/platform.h"

// Last: its macros (None, Status, ...) would reach into the headers above.
#include <X11/Xlib.h>

using namespace bench;

namespace {

const char* stepName(ScanStep s) {
  static const char* names[] = {"memory", "os", "disk", "network", "display", "devices", "printers", "software", "machine"};
  return names[static_cast<int>(s)];
}

// Times every step of the real container.
struct TimedContainer : CollectorSet {
  TKSystemInfo real;
  std::map<std::string, std::vector<double>>& times;
  TimedContainer(CollectorContext& ctx, std::map<std::string, std::vector<double>>& t) : real(ctx), times(t) {}
  template <class F>
  void timed(const std::string& name, F&& f) {
    auto t0 = Clock::now();
    f();
    times[name].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  void refresh(ScanStep s) override { timed(std::string("refresh ") + stepName(s), [&] { real.refresh(s); }); }
  void write(ScanStep s, ScanText& list) override {
    timed(std::string("write ") + stepName(s), [&] { real.write(s, list); });
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const auto held = std::find(args.begin(), args.end(), "--held-x");
  Display* x = nullptr;
  if (held != args.end()) {
    args.erase(held);
    x = XOpenDisplay(nullptr);
    if (!x) {
      std::fprintf(stderr, "--held-x: no X display could be opened\n");
      return 1;
    }
  }
  int runs = args.size() > 0 ? std::max(1, std::atoi(args[0].c_str())) : 20;
  plat::LiveRoots roots;
  if (args.size() > 1) roots.dpkgAdmin = args[1];
  if (x) roots.xDisplay = [x] { return static_cast<void*>(x); };
  LiveComputer pc(roots);
  auto& [platform, state, errors, ctx, qvcomputer, progress] = pc;
  std::map<std::string, std::vector<double>> times;

  ScanDriver driver(ctx, qvcomputer, progress, {"yyyymmdd hh:mm:ss", nullptr, ""});
  driver.setContainerFactory([&] { return std::make_unique<TimedContainer>(ctx, times); });

  std::vector<double> total;
  size_t lines = 0;
  for (int i = 0; i < runs; ++i) {
    ScanText text;
    auto t0 = Clock::now();
    driver.CollectScanText(text);
    total.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    lines = text.size();
  }
  // The CPU section is written by the driver itself; time it apart.
  for (int i = 0; i < runs; ++i) {
    ScanText text;
    auto t0 = Clock::now();
    driver.AddCPUSection(text);
    times["write cpu"].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }

  if (x) XCloseDisplay(x);
  std::printf("runs: %d, scan text lines: %zu, screen read through %s\n", runs, lines,
              x ? "a held X connection" : "an X connection per read");
  std::printf("median whole scan: %.2f ms\n", median(total));
  for (const auto& [name, t] : times) std::printf("  %-20s %8.3f ms\n", name.c_str(), median(t));
  return 0;
}
