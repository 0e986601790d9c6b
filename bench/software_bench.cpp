// Times the software list of this computer: reading dpkg's database into
// the registry, then the collector's walk over it, and the printer list.
//   software_bench [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/bench_support.h"
#include "collect/ksi_printers.h"
#include "collect/ksi_software.h"
#include "platform/fixture/fixture_platform.h"
#include "platform/live/live_printer_source.h"
#include "platform/live/live_software.h"
#include "platform/printer_source.h"

using namespace bench;

namespace {

// A dpkg database of `count` installed packages in a temporary folder.
std::filesystem::path syntheticDatabase(int count) {
  // Uses a fixed folder name. Opening status truncates any old file, and the folder is removed
  // after the large walk.
  auto dir = std::filesystem::temp_directory_path() / "qz-bench-dpkg";
  std::filesystem::create_directories(dir / "info");
  std::ofstream status(dir / "status");
  for (int i = 0; i < count; ++i)
    status << "Package: package-" << 100000 + i << "\nStatus: install ok installed\nArchitecture: amd64\n"
           << "Version: 1." << i << "\nDescription: synthetic package\n\n";
  return dir;
}

// Returns the elapsed time of f in milliseconds.
template <class F>
double timed(F&& f) {
  auto t0 = Clock::now();
  f();
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  PrintErrors errors;
  KestrelState state;
  std::vector<double> mount, walk, write, printers;
  size_t records = 0;
  for (int i = 0; i < runs; ++i) {
    // A fresh platform built from an empty JSON object on every run, so each mount starts from an
    // empty registry.
    auto platform = plat::makeFixturePlatform(nlohmann::ordered_json::object());
    CollectorContext ctx{*platform, errors, state};
    // Times loading this computer's dpkg database into the LocalMachine hive. The collector then
    // walks that hive.
    mount.push_back(timed([&] { plat::mountLiveSoftware(platform->hive(plat::Hive::LocalMachine).root()); }));
    TSoftware software(ctx);
    walk.push_back(timed([&] { software.GetInfo(); }));
    ScanText text;
    write.push_back(timed([&] { software.WriteSection(text); }));
    // Counts records by dividing the Installed entries by nine.
    records = software.Installed.size() / 9;
    // Mounts the printers into a standalone key, apart from the platform, so only the reading is
    // timed.
    printers.push_back(timed([&] {
      plat::RegKey root;
      plat::mountLivePrinters(root);
    }));
  }
  std::printf("software records       %zu\n", records);
  std::printf("dpkg database mount    %8.3f ms\n", median(mount));
  std::printf("TSoftware.GetInfo      %8.3f ms\n", median(walk));
  std::printf("TSoftware.WriteSection %8.3f ms\n", median(write));
  // The total is the sum of the three medians, not the median of per-run totals.
  std::printf("software total         %8.3f ms\n", median(mount) + median(walk) + median(write));
  std::printf("print server queues    %8.3f ms\n", median(printers));

  // A large desktop installation: the walk must stay linear in the count.
  const int large = 4000;
  const auto dir = syntheticDatabase(large);
  std::vector<double> largeWalk;
  for (int i = 0; i < runs; ++i) {
    auto platform = plat::makeFixturePlatform(nlohmann::ordered_json::object());
    CollectorContext ctx{*platform, errors, state};
    // Mounted outside the timed lambda, so only GetInfo is measured for the synthetic database.
    plat::mountSoftware(platform->hive(plat::Hive::LocalMachine).root(), dir.string(), "/");
    TSoftware software(ctx);
    largeWalk.push_back(timed([&] { software.GetInfo(); }));
  }
  std::filesystem::remove_all(dir);
  std::printf("TSoftware.GetInfo, %d packages %8.3f ms\n", large, median(largeWalk));
  return 0;
}
