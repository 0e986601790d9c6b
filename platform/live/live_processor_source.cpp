#include "platform/live/live_processor_source.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define QZ_HAS_X86 1
#endif

#include "platform/common/numbers.h"
#include "platform/common/text.h"

namespace plat {

namespace {

constexpr uint32_t kEflagsId = 1u << 21;
// The counter's rate: fine enough for 100 µs measuring windows, coarse
// enough that a window of 1,000 ticks keeps its length.
constexpr int64_t kLiveCounterHz = 10000000;

class LiveProcessorSource : public ProcessorSource {
 public:
  bool hasCpuid() override {
#ifdef QZ_HAS_X86
    // The identification instruction exists when the ID bit can be flipped.
    auto flags = __readeflags();
    __writeeflags(flags ^ kEflagsId);
    auto flipped = __readeflags();
    __writeeflags(flags);
    return ((flags ^ flipped) & kEflagsId) != 0;
#else
    return false;
#endif
  }

  CpuidRegs cpuid(uint32_t leaf) override {
    CpuidRegs r;
#ifdef QZ_HAS_X86
    __cpuid_count(leaf, 0, r.eax, r.ebx, r.ecx, r.edx);
#else
    (void)leaf;
#endif
    return r;
  }

  uint64_t readTimeStampCounter() override {
#ifdef QZ_HAS_X86
    return __rdtsc();
#else
    return 0;
#endif
  }

  std::optional<int64_t> performanceFrequency() override {
    timespec ts{};
    if (clock_gettime(CLOCK_MONOTONIC_RAW, &ts) != 0) return std::nullopt;
    return kLiveCounterHz;
  }

  int64_t performanceCounter() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
    return static_cast<int64_t>(ts.tv_sec) * kLiveCounterHz + ts.tv_nsec / (1000000000 / kLiveCounterHz);
  }

  // The priority is the thread's nice value with the sign turned, so that
  // a higher number runs first, as the collectors expect.
  std::optional<int> threadPriority() override {
    errno = 0;
    int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
    if (nice == -1 && errno != 0) return std::nullopt;
    lastReadNice_ = nice;
    return -nice;
  }

  bool setThreadPriority(int priority) override {
    int nice = -priority;
    // The priority last read goes back exactly, even where it equals the
    // time-critical level.
    if (!lastReadNice_ || priority != -*lastReadNice_) {
      if (priority == THREAD_PRIORITY_TIME_CRITICAL) nice = -20;
      nice = std::clamp(nice, -20, 19);
    }
    return setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), nice) == 0;
  }

 private:
  std::optional<int> lastReadNice_;
};

}  // namespace

std::unique_ptr<ProcessorSource> makeLiveProcessorSource() { return std::make_unique<LiveProcessorSource>(); }

std::vector<WmiRow> liveProcessorWmiRows(const LiveRoots& roots) {
  std::string khz = readFirstLine(roots.sys + "/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
  auto value = parseInteger(khz);
  if (!value || *value <= 0) return {};
  WmiRow row;
  // kHz to MHz, halves up, without adding to a value that may be the
  // largest there is.
  const int64_t mhz = *value / 1000 + (*value % 1000 >= 500 ? 1 : 0);
  row.emplace_back("MaxClockSpeed", WmiValue::of(mhz));
  row.emplace_back("UniqueId", WmiValue::null());
  return {row};
}

}  // namespace plat
