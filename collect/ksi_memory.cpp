/*
 * Fills TMemory from two platform records, the global memory status and the system info, and
 * writes four of the sizes as the MEMORY section.
 */
#include "collect/ksi_memory.h"

#include "platform/memory_source.h"

void TMemory::GetInfo() {
  guarded(ctx_, "TMemory.GetInfo", [&] {
    plat::MemorySource& source = ctx_.platform.memory();
    const plat::MemoryStatus status = source.globalMemoryStatus();
    FMemoryLoad = status.memoryLoad;
    FPhysicalTotal = status.totalPhys;
    FPhysicalFree = status.availPhys;
    FPageFileTotal = status.totalPageFile;
    FPageFileFree = status.availPageFile;
    FVirtualTotal = status.totalVirtual;
    FVirtualFree = status.availVirtual;

    const plat::SystemInfoRecord info = source.systemInfo();
    FAllocGranularity = info.allocationGranularity;
    FMaxAppAddress = info.maximumApplicationAddress;
    FMinAppAddress = info.minimumApplicationAddress;
    FPageSize = info.pageSize;

    // No source is read for these three; GetInfo always resets them to 0.
    FWin9x_SystemRes = 0;
    FWin9x_GDIRes = 0;
    FWin9x_UserRes = 0;
  });
}

void TMemory::WriteSection(ScanText& list) const {
  // Sizes stay far below 2^63 bytes, so the signed writer holds them.
  auto megabytes = [&](uint64_t bytes) { scantext::appendMegabytes(list, static_cast<int64_t>(bytes)); };
  scantext::appendTag(list, "MEMORY");
  // The order here is physical total, page-file total, virtual total and physical free, which is
  // not the field order.
  megabytes(FPhysicalTotal);
  megabytes(FPageFileTotal);
  megabytes(FVirtualTotal);
  megabytes(FPhysicalFree);
  scantext::appendEndTag(list, "MEMORY");
}
