// Times the software list of this computer: reading dpkg's database into
// the registry, then the collector's walk over it, and the printer list.
//   software_bench [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/bench_support.h"
#include "collect/ksi_printers.h"
#include "collect/ksi_software.h"
#include "platform/live_software.h"
#include "platform/printer_source.h"

using namespace bench;

namespace {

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
    auto platform = plat::makeFixturePlatform(nlohmann::ordered_json::object());
    CollectorContext ctx{*platform, errors, state};
    mount.push_back(timed([&] { plat::mountLiveSoftware(platform->hive(plat::Hive::LocalMachine).root()); }));
    TSoftware software(ctx);
    walk.push_back(timed([&] { software.GetInfo(); }));
    ScanText text;
    write.push_back(timed([&] { software.WriteSection(text); }));
    records = software.Installed.size() / 9;
    printers.push_back(timed([&] {
      plat::RegKey root;
      plat::mountLivePrinters(root);
    }));
  }
  std::printf("software records       %zu\n", records);
  std::printf("dpkg database mount    %8.3f ms\n", median(mount));
  std::printf("TSoftware.GetInfo      %8.3f ms\n", median(walk));
  std::printf("TSoftware.WriteSection %8.3f ms\n", median(write));
  std::printf("software total         %8.3f ms\n", median(mount) + median(walk) + median(write));
  std::printf("print server queues    %8.3f ms\n", median(printers));
  return 0;
}
