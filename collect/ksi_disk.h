#pragma once
// The DISK section: six lines per drive letter, each drive read as it is
// written.
#include <cstdint>
#include <string>

#include "collect/collector.h"
#include "collect/scan_text.h"

class TDisk {
 public:
  explicit TDisk(CollectorContext& ctx) : ctx_(ctx) {}
  // Lists the drive letters.
  void GetInfo();
  // Makes a drive current and reads its details.
  void SetDisk(const TDiskSign& sign);
  void WriteSection(ScanText& list);

  const TDiskSign& Drive() const { return FDrive; }
  void setDrive(const TDiskSign& sign) { SetDisk(sign); }
  const std::string& AvailableFixedDisks() const { return FAvailableFixedDisks; }
  const std::string& AvailableDisks() const { return FAvailableDisks; }
  // Asks the current drive anew on every read.
  bool MediaPresent() const;
  void setMediaPresent(bool present) { FMediaPresent = present; }
  TMediaType MediaType() const { return FMediaType; }
  TFileFlags FileFlags() const { return FFileFlags; }
  const std::string& FileSystem() const { return FFileSystem; }
  uint32_t FreeClusters() const { return FFreeClusters; }
  uint32_t TotalClusters() const { return FTotalClusters; }
  int64_t FreeSpace() const { return FFreeSpace; }
  int64_t Capacity() const { return FCapacity; }
  const std::string& SerialNumber() const { return FSerialNumber; }
  const std::string& VolumeLabel() const { return FVolumeLabel; }
  uint32_t SectorsPerCluster() const { return FSectorsPerCluster; }
  uint32_t BytesPerSector() const { return FBytesPerSector; }

 private:
  void copyDetails(const TDiskInfo& info);

  CollectorContext& ctx_;
  TDiskSign FDrive;
  std::string FAvailableFixedDisks;
  std::string FAvailableDisks;
  bool FMediaPresent = false;  // stored when written, never read
  TMediaType FMediaType = dtUnknown;
  TFileFlags FFileFlags;
  std::string FFileSystem;
  uint32_t FFreeClusters = 0;
  uint32_t FTotalClusters = 0;
  int64_t FFreeSpace = 0;
  int64_t FCapacity = 0;
  std::string FSerialNumber;
  std::string FVolumeLabel;
  uint32_t FSectorsPerCluster = 0;
  uint32_t FBytesPerSector = 0;
  uint32_t VolumeSerialNumber = 0;
};
