/*
 * Builds the memory status from /proc/meminfo and the process's VmSize, and the system info from
 * sysconf and mmap_min_addr. memoryStatusFromProc is the text-only part; the live source feeds it
 * files read below roots.proc. The virtual address space runs from the lowest mappable address up
 * to kUserSpaceTop.
 */
#include "platform/live/live_memory_source.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/common/keyed_lines.h"
#include "platform/common/text.h"

namespace plat {

namespace {

// The top of the user address space on x86-64 (one page below 2^47).
constexpr uint64_t kUserSpaceTop = 0x7FFFFFFFF000ull;

// Value of a "Name:   1234 kB" line in bytes; nullopt when missing.
std::optional<uint64_t> kbField(std::string_view text, std::string_view name) {
  auto rest = keyedLineValue(text, name, ':');
  if (!rest) return std::nullopt;
  size_t i = rest->find_first_not_of(" \t");
  if (i == std::string_view::npos) return std::nullopt;
  uint64_t v = 0;
  // from_chars stops at " kB": "  2048 kB" gives 2048 * 1024 = 2097152.
  auto r = std::from_chars(rest->data() + i, rest->data() + rest->size(), v);
  if (r.ec != std::errc()) return std::nullopt;
  return v * 1024;
}

uint64_t readNumberFile(const std::string& path, uint64_t fallback) {
  std::string s = readFirstLine(path);
  uint64_t v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // An empty or non-numeric file gives the fallback.
  return r.ec == std::errc() ? v : fallback;
}

uint64_t minAppAddress(const std::string& proc) {
  // The result is never below 4096, even when the file is missing or says 0.
  return std::max<uint64_t>(readNumberFile(proc + "/sys/vm/mmap_min_addr", 4096), 4096);
}

class LiveMemorySource : public MemorySource {
 public:
  explicit LiveMemorySource(std::string proc) : proc_(std::move(proc)) {}

  MemoryStatus globalMemoryStatus() override {
    std::string meminfo;
    const std::string path = proc_ + "/meminfo";
    // meminfo is required and its absence throws; the status file is optional, and VmSize becomes
    // 0 without it.
    if (!readTextFile(path, meminfo)) throw std::runtime_error("Cannot read " + path);
    std::string status;
    uint64_t vmSize = 0;
    if (readTextFile(proc_ + "/self/status", status)) vmSize = kbField(status, "VmSize").value_or(0);
    // For example, an mmap_min_addr of 65536 gives an address space of 0x7FFFFFFFF000 - 0x10000
    // bytes.
    return memoryStatusFromProc(meminfo, vmSize, kUserSpaceTop - minAppAddress(proc_));
  }
  SystemInfoRecord systemInfo() override {
    SystemInfoRecord r;
    long page = sysconf(_SC_PAGESIZE);
    // A failed sysconf falls back to 4096-byte pages.
    r.pageSize = page > 0 ? static_cast<uint32_t>(page) : 4096;
    r.allocationGranularity = r.pageSize;  // mmap works in whole pages
    r.minimumApplicationAddress = minAppAddress(proc_);
    // The last address below the top, so the range is inclusive.
    r.maximumApplicationAddress = kUserSpaceTop - 1;
    long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    // A failed sysconf reports one processor.
    r.numberOfProcessors = cpus > 0 ? static_cast<uint32_t>(cpus) : 1;
    return r;
  }

 private:
  std::string proc_;
};

}  // namespace

MemoryStatus memoryStatusFromProc(std::string_view meminfo, uint64_t vmSizeBytes, uint64_t addressSpace) {
  auto total = kbField(meminfo, "MemTotal");
  if (!total) throw std::runtime_error("No MemTotal in /proc/meminfo");
  MemoryStatus m;
  m.totalPhys = *total;
  // Kernels before 3.14 have no MemAvailable.
  if (auto avail = kbField(meminfo, "MemAvailable")) {
    m.availPhys = *avail;
  } else {
    // Without MemAvailable, MemFree + Buffers + Cached stands in; missing lines count as 0.
    m.availPhys = kbField(meminfo, "MemFree").value_or(0) + kbField(meminfo, "Buffers").value_or(0) +
                  kbField(meminfo, "Cached").value_or(0);
  }
  // Capped at the total, so the load figure below cannot underflow.
  m.availPhys = std::min(m.availPhys, m.totalPhys);
  // The page file figures are physical memory plus swap.
  m.totalPageFile = m.totalPhys + kbField(meminfo, "SwapTotal").value_or(0);
  m.availPageFile = m.availPhys + kbField(meminfo, "SwapFree").value_or(0);
  m.totalVirtual = addressSpace;
  // A VmSize at or above the address space leaves 0 rather than wrapping.
  m.availVirtual = vmSizeBytes < addressSpace ? addressSpace - vmSizeBytes : 0;
  // For example, 8 GiB total and 2 GiB available give a memoryLoad of 75.
  m.memoryLoad = m.totalPhys == 0 ? 0 : static_cast<uint32_t>((m.totalPhys - m.availPhys) * 100 / m.totalPhys);
  return m;
}

std::unique_ptr<MemorySource> makeLiveMemorySource(const LiveRoots& roots) {
  return std::make_unique<LiveMemorySource>(roots.proc);
}

}  // namespace plat
