/*
 * Declares TMemory, which holds the memory figures that GetInfo fills, exposes them through
 * read-only accessors and writes them with WriteSection. The context is held by reference and must
 * outlive the object.
 */
#pragma once
// The MEMORY section: physical, commit and address-space sizes in MB.
#include <cstdint>

#include "collect/collector.h"
#include "collect/scan_text.h"

class TMemory {
 public:
  explicit TMemory(CollectorContext& ctx) : ctx_(ctx) {}
  void GetInfo();
  void WriteSection(ScanText& list) const;

  // Each accessor returns its stored field unchanged; all of them read 0 until GetInfo has run.
  uint64_t PhysicalTotal() const { return FPhysicalTotal; }
  uint64_t PhysicalFree() const { return FPhysicalFree; }
  uint64_t VirtualTotal() const { return FVirtualTotal; }
  uint64_t VirtualFree() const { return FVirtualFree; }
  uint64_t PageFileTotal() const { return FPageFileTotal; }
  uint64_t PageFileFree() const { return FPageFileFree; }
  uint32_t MemoryLoad() const { return FMemoryLoad; }
  uint32_t AllocGranularity() const { return FAllocGranularity; }
  uint64_t MaxAppAddress() const { return FMaxAppAddress; }
  uint64_t MinAppAddress() const { return FMinAppAddress; }
  uint32_t PageSize() const { return FPageSize; }
  uint8_t Win9x_SystemRes() const { return FWin9x_SystemRes; }
  uint8_t Win9x_GDIRes() const { return FWin9x_GDIRes; }
  uint8_t Win9x_UserRes() const { return FWin9x_UserRes; }

 private:
  CollectorContext& ctx_;
  // 64-bit throughout: a 32-bit count would report every computer with
  // 4 GiB or more as 4096 MB.
  uint64_t FPhysicalTotal = 0;
  uint64_t FPhysicalFree = 0;
  uint64_t FVirtualTotal = 0;
  uint64_t FVirtualFree = 0;
  uint64_t FPageFileTotal = 0;
  uint64_t FPageFileFree = 0;
  uint32_t FMemoryLoad = 0;
  uint32_t FAllocGranularity = 0;
  // The bounds of the application address range, kept 64-bit like the sizes.
  uint64_t FMaxAppAddress = 0;
  uint64_t FMinAppAddress = 0;
  uint32_t FPageSize = 0;
  // These are plain byte fields, and GetInfo always sets them to 0.
  uint8_t FWin9x_SystemRes = 0;
  uint8_t FWin9x_GDIRes = 0;
  uint8_t FWin9x_UserRes = 0;
};
