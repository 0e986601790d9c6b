/*
 * Gives the DISK section. GetInfo collects the drive letters from the platform's logical drive
 * root strings. WriteSection then walks those letters, making each one current through SetDisk and
 * appending six values for it. SetDisk also appends fixed drives to FAvailableFixedDisks, which
 * WriteSection empties first.
 */
#include "collect/ksi_disk.h"

#include "platform/drive_source.h"
#include "platform/common/text.h"

void TDisk::GetInfo() {
  guarded(ctx_, "TDisk.GetInfo", [&] {
    FAvailableDisks.clear();
    auto roots = ctx_.platform.drives().logicalDriveStrings();
    // The letters were cleared above, so a failed query leaves none.
    if (!roots) return;
    for (const auto& root : *roots)
      for (char c : root)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) FAvailableDisks += plat::upperAscii(c);
  });
}

void TDisk::copyDetails(const TDiskInfo& info) {
  FMediaType = info.MediaType;
  FFileFlags = info.FileFlags;
  FCapacity = info.Capacity;
  FFreeSpace = info.FreeSpace;
  FBytesPerSector = info.BytesPerSector;
  FTotalClusters = info.TotalClusters;
  FFreeClusters = info.FreeClusters;
  FSectorsPerCluster = info.SectorsPerCluster;
  FVolumeLabel = info.VolumeLabel;
  FFileSystem = info.FileSystem;
  FSerialNumber = info.SerialNumber;
  VolumeSerialNumber = info.Serial;
}

void TDisk::SetDisk(const TDiskSign& sign) {
  // Only the first two characters are kept, so "D:\" becomes "D:".
  FDrive = sign.substr(0, 2);
  // A drive whose query fails is written with its own empty details, never
  // with the previous drive's.
  copyDetails(TDiskInfo{});
  guarded(ctx_, "TDisk.SetDisk", [&] {
    TDiskInfo info;
    ReadDriveInfo(ctx_.platform, FDrive, info);
    copyDetails(info);
    if (FMediaType == dtFixed && !FDrive.empty()) FAvailableFixedDisks += FDrive[0];
  });
}

bool TDisk::MediaPresent() const { return IsMediaPresent(ctx_.platform, FDrive); }

void TDisk::WriteSection(ScanText& list) {
  scantext::appendTag(list, "DISK");
  // Emptied so that a second write does not list each fixed drive twice.
  FAvailableFixedDisks.clear();
  for (char letter : FAvailableDisks) {
    SetDisk(std::string(1, letter) + ":");
    scantext::appendValue(list, FDrive);
    scantext::appendValue(list, MediaTypeName(FMediaType));
    scantext::appendValue(list, FFileSystem);
    scantext::appendValue(list, FSerialNumber);
    scantext::appendMegabytes(list, FCapacity);
    scantext::appendMegabytes(list, FFreeSpace);
  }
  scantext::appendEndTag(list, "DISK");
}
