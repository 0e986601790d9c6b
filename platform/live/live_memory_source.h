#pragma once
// This computer's memory, from /proc/meminfo and the process's own status.
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/live/live_roots.h"
#include "platform/memory_source.h"

namespace plat {

// Reads below `roots.proc`.
std::unique_ptr<MemorySource> makeLiveMemorySource(const LiveRoots& roots = {});

// The figures of /proc/meminfo text (kB lines) and the process's VmSize;
// addressSpace is the size of the user address space.
MemoryStatus memoryStatusFromProc(std::string_view meminfo, uint64_t vmSizeBytes, uint64_t addressSpace);

}  // namespace plat
