#pragma once
// The processor's own instructions and the clocks measured against them:
// the identification instruction (with the test whether it exists), the
// time-stamp counter, a performance counter with its frequency and the
// calling thread's priority.
#include <cstdint>
#include <optional>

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

}  // namespace plat
