// Times the live device tree: building it from /sys and the ids databases,
// and one walk of the device list over it, against the whole scan.
//   device_tree_bench [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_support.h"
#include "collect/computer_info.h"
#include "collect/kestrel_routines.h"
#include "collect/ksi_devices.h"
#include "collect/scan_driver.h"
#include "platform/live/live_devices.h"
#include "platform/platform.h"

using namespace bench;

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  LiveComputer pc;
  auto& [platform, state, errors, ctx, qvcomputer, progress] = pc;
  ScanDriver driver(ctx, qvcomputer, progress, {"yyyymmdd hh:mm:ss", nullptr, ""});

  int devices = 0;
  double build = medianMs(runs, [] {
    plat::RegKey root;
    plat::mountLiveDevices(root);
  });
  double walk = medianMs(runs, [&] {
    TDevices list(ctx);
    list.GetInfo();
    devices = list.DeviceCount;
  });
  double scan = medianMs(runs, [&] {
    ScanText text;
    driver.CollectScanText(text);
  });
  std::printf("runs: %d, devices: %d\n", runs, devices);
  std::printf("median device tree build: %.3f ms\n", build);
  std::printf("median device list walk:  %.3f ms (tree already built)\n", walk);
  std::printf("median whole scan:        %.3f ms (one build, three walks)\n", scan);
  return 0;
}
