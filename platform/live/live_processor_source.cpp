#include "platform/processor_source.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>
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

uint32_t registerFromJson(const nlohmann::ordered_json& v) {
  if (v.is_number_unsigned() || v.is_number_integer()) return static_cast<uint32_t>(v.get<int64_t>());
  if (v.is_string()) {
    // "0x..." is hexadecimal, anything else decimal.
    std::string s = v.get<std::string>();
    const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    const std::string digits = hex ? s.substr(2) : s;
    size_t used = 0;
    unsigned long long n = 0;
    try {
      if (!digits.empty() && std::isxdigit(static_cast<unsigned char>(digits[0])))
        n = std::stoull(digits, &used, hex ? 16 : 10);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used == digits.size() && used > 0 && n <= 0xFFFFFFFFull) return static_cast<uint32_t>(n);
  }
  throw std::runtime_error("bad processor register: " + v.dump());
}

CpuidRegs regsFromJson(const nlohmann::ordered_json& v) {
  if (!v.is_array() || v.size() != 4) throw std::runtime_error("bad processor leaf: " + v.dump());
  return {registerFromJson(v[0]), registerFromJson(v[1]), registerFromJson(v[2]), registerFromJson(v[3])};
}

}  // namespace

FixtureProcessorSource::FixtureProcessorSource(const nlohmann::ordered_json& s) {
  if (!s.is_object()) return;
  cpuidPresent = s.value("hasCpuid", true);
  if (auto it = s.find("leaves"); it != s.end() && it->is_object()) {
    for (const auto& [name, value] : it->items()) {
      uint32_t leaf = registerFromJson(nlohmann::ordered_json(name));
      std::vector<CpuidRegs> seq;
      if (value.is_array() && !value.empty() && value[0].is_array()) {
        for (const auto& regs : value) seq.push_back(regsFromJson(regs));
      } else {
        seq.push_back(regsFromJson(value));
      }
      leaves[leaf] = std::move(seq);
    }
  }
  if (auto it = s.find("counterFrequency"); it != s.end()) {
    if (it->is_null()) counterFrequency = std::nullopt;
    else counterFrequency = it->get<int64_t>();
  }
  counterStep = s.value("counterStep", int64_t{1});
  tscMHz = s.value("tscMHz", 1000.0);
  if (auto it = s.find("priority"); it != s.end()) {
    if (it->is_null()) priority = std::nullopt;
    else priority = it->get<int>();
  }
  canSetPriority = s.value("canSetPriority", true);
}

CpuidRegs FixtureProcessorSource::cpuid(uint32_t leaf) {
  for (uint32_t f : failingLeaves)
    if (f == leaf) throw std::runtime_error("identification leaf failed");
  auto it = leaves.find(leaf);
  if (it == leaves.end() || it->second.empty()) return {};
  size_t& next = nextInSequence[leaf];
  CpuidRegs r = it->second[next % it->second.size()];
  next = (next + 1) % it->second.size();
  return r;
}

int64_t FixtureProcessorSource::performanceCounter() {
  ++counterReads;
  if (throwAtRead != 0 && counterReads == throwAtRead) throw std::runtime_error("performance counter failed");
  counter += counterStep;
  return counter;
}

uint64_t FixtureProcessorSource::readTimeStampCounter() {
  if (tscAt) return tscAt(counter);
  // Whole cycles since the counter's start at the set rate.
  double hz = counterFrequency.value_or(0) > 0 ? static_cast<double>(*counterFrequency) : 1.0;
  return static_cast<uint64_t>(std::llround(static_cast<double>(counter) * tscMHz * 1e6 / hz));
}

bool FixtureProcessorSource::setThreadPriority(int p) {
  prioritySets.push_back(p);
  if (!canSetPriority) return false;
  priority = p;
  return true;
}

std::unique_ptr<ProcessorSource> makeLiveProcessorSource() { return std::make_unique<LiveProcessorSource>(); }

std::unique_ptr<ProcessorSource> makeFixtureProcessorSource(const nlohmann::ordered_json& section) {
  return std::make_unique<FixtureProcessorSource>(section);
}

std::vector<WmiRow> liveProcessorWmiRows() {
  std::string khz = readFirstLine("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
  auto value = parseInteger(khz);
  if (!value || *value <= 0) return {};
  WmiRow row;
  row.emplace_back("MaxClockSpeed", WmiValue::of(static_cast<int64_t>((*value + 500) / 1000)));
  row.emplace_back("UniqueId", WmiValue::null());
  return {row};
}

}  // namespace plat
