// Time of one processor identification with its clock measurement on this
// computer, as one CPU section runs it.
#include <algorithm>
#include <chrono>
#include <iostream>
#include <vector>

#include "collect/processor_identification.h"
#include "platform/live/live_processor_source.h"
#include "platform/processor_source.h"

int main(int argc, char** argv) {
  // Clamped to at least one run, so the median and back() below always have an element.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  auto source = plat::makeLiveProcessorSource();
  std::vector<double> ms;
  std::vector<uint32_t> windows;
  uint32_t lastFreq = 0;
  for (int i = 0; i < runs; ++i) {
    TCPURecord r;
    auto t0 = std::chrono::steady_clock::now();
    ReadProcessorInfo(*source, r);
    auto t1 = std::chrono::steady_clock::now();
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    windows.push_back(r.FrequencyInfo.MeasuredMicroseconds);
    // Only the clock value from the last run is kept for the report.
    lastFreq = r.FrequencyInfo.NormFreq;
  }
  // Both vectors are sorted separately, so the median time and the median window may come from
  // different runs. For even counts, size/2 picks the upper middle value.
  std::sort(ms.begin(), ms.end());
  std::sort(windows.begin(), windows.end());
  std::cout << "ReadProcessorInfo over " << runs << " runs: median " << ms[ms.size() / 2] << " ms, max "
            << ms.back() << " ms; measuring windows median " << windows[windows.size() / 2] << " us; clock "
            << lastFreq << " MHz\n";
}
