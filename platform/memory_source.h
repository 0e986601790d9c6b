#pragma once
// Memory status and the system record of the local computer: byte counts
// are 64-bit, as current computers hold more than 4 GiB.
#include <cstdint>
#include <memory>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace plat {

struct MemoryStatus {
  uint32_t memoryLoad = 0;  // percent in use
  uint64_t totalPhys = 0;
  uint64_t availPhys = 0;
  uint64_t totalPageFile = 0;  // commit limit: memory plus paging space
  uint64_t availPageFile = 0;
  uint64_t totalVirtual = 0;  // this process's user address space
  uint64_t availVirtual = 0;
};

struct SystemInfoRecord {
  uint32_t pageSize = 0;
  uint32_t allocationGranularity = 0;
  uint64_t minimumApplicationAddress = 0;
  uint64_t maximumApplicationAddress = 0;
  uint32_t numberOfProcessors = 0;
};

class MemorySource {
 public:
  virtual ~MemorySource() = default;
  // Both throw std::runtime_error when the facts cannot be read.
  virtual MemoryStatus globalMemoryStatus() = 0;
  virtual SystemInfoRecord systemInfo() = 0;
};

std::unique_ptr<MemorySource> makeLiveMemorySource();
// {"status": {"memoryLoad": 40, "totalPhys": 536870912, "availPhys": ...,
//   "totalPageFile": ..., "availPageFile": ..., "totalVirtual": ...,
//   "availVirtual": ...} | {"fail": "message"},
//  "systemInfo": {"pageSize": 4096, "allocationGranularity": 65536,
//   "minimumApplicationAddress": 65536, "maximumApplicationAddress": ...,
//   "numberOfProcessors": 4} | {"fail": "message"}}
// A missing part answers zeros.
std::unique_ptr<MemorySource> makeFixtureMemorySource(const nlohmann::ordered_json& section);

// The figures of /proc/meminfo text (kB lines) and the process's VmSize;
// addressSpace is the size of the user address space.
MemoryStatus memoryStatusFromProc(std::string_view meminfo, uint64_t vmSizeBytes, uint64_t addressSpace);

}  // namespace plat
