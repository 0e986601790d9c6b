#pragma once
// The processor's own instructions and the clocks measured against them:
// the identification instruction (with the test whether it exists), the
// time-stamp counter, a performance counter with its frequency and the
// calling thread's priority.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/wmi.h"

namespace plat {

struct CpuidRegs {
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
  bool operator==(const CpuidRegs&) const = default;
};

// Thread priorities in the scale the collectors use.
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;

class ProcessorSource {
 public:
  virtual ~ProcessorSource() = default;
  // Whether the identification instruction exists (the ID-bit test).
  virtual bool hasCpuid() = 0;
  virtual CpuidRegs cpuid(uint32_t leaf) = 0;
  virtual uint64_t readTimeStampCounter() = 0;
  // Ticks per second; nullopt when there is no performance counter.
  virtual std::optional<int64_t> performanceFrequency() = 0;
  virtual int64_t performanceCounter() = 0;
  // The calling thread's priority; nullopt when it cannot be read.
  virtual std::optional<int> threadPriority() = 0;
  // False when the change is refused.
  virtual bool setThreadPriority(int priority) = 0;
};

// The live source: the real instructions on x86 (none elsewhere), a
// monotonic clock presented as a 10 MHz counter, and the thread's nice
// value as its priority (raising it needs privileges; refused otherwise).
std::unique_ptr<ProcessorSource> makeLiveProcessorSource();

// A played processor. JSON section:
//   {"hasCpuid": true,
//    "leaves": {"0x0": ["0x24", "0x756E6547", "0x6C65746E", "0x49656E69"],
//               "0x2": [["0x00FEFF02", ...], ["0x...", ...]], ...},
//    "counterFrequency": 10000000 | null, "counterStep": 1,
//    "tscMHz": 2600, "priority": 0 | null, "canSetPriority": true}
// Registers are numbers or hexadecimal texts. A leaf given as a list of
// register sets answers them in turn, starting over after the last one.
// Leaves not listed answer zeros. The counter moves on by counterStep
// ticks at every read; the time-stamp counter follows it at tscMHz.
class FixtureProcessorSource : public ProcessorSource {
 public:
  FixtureProcessorSource() = default;
  explicit FixtureProcessorSource(const nlohmann::ordered_json& section);

  bool hasCpuid() override { return cpuidPresent; }
  CpuidRegs cpuid(uint32_t leaf) override;
  uint64_t readTimeStampCounter() override;
  std::optional<int64_t> performanceFrequency() override { return counterFrequency; }
  int64_t performanceCounter() override;
  std::optional<int> threadPriority() override { return priority; }
  bool setThreadPriority(int p) override;

  void setLeaf(uint32_t leaf, CpuidRegs regs) { leaves[leaf] = {regs}; }

  bool cpuidPresent = true;
  std::map<uint32_t, std::vector<CpuidRegs>> leaves;
  std::map<uint32_t, size_t> nextInSequence;
  std::optional<int64_t> counterFrequency = 10000000;
  int64_t counterStep = 1;
  int64_t counter = 0;
  // Time-stamp counter as a function of the performance counter.
  std::function<uint64_t(int64_t counter)> tscAt;
  double tscMHz = 1000;
  // Counter reads so far; the read numbered throwAtRead (from 1) throws.
  int64_t counterReads = 0;
  int64_t throwAtRead = 0;
  std::optional<int> priority = THREAD_PRIORITY_NORMAL;
  bool canSetPriority = true;
  std::vector<int> prioritySets;  // every change asked for, in order
  std::vector<uint32_t> failingLeaves;  // leaves whose execution throws
};

std::unique_ptr<ProcessorSource> makeFixtureProcessorSource(const nlohmann::ordered_json& section);

// Win32_Processor rows of this computer: MaxClockSpeed from cpufreq's
// cpuinfo_max_freq; no rows when the kernel gives no such figure.
std::vector<WmiRow> liveProcessorWmiRows();

}  // namespace plat
