#pragma once
// Memory status and the system record of the local computer: byte counts
// are 64-bit, as current computers hold more than 4 GiB.
#include <cstdint>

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

}  // namespace plat
