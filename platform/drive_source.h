#pragma once
// Drives and volumes: drive signs ("C:") over the mounted file systems.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Drive types as GetDriveTypeA numbers them.
enum DriveType : uint32_t {
  kDriveUnknown = 0,
  kDriveNoRootDir = 1,
  kDriveRemovable = 2,
  kDriveFixed = 3,
  kDriveRemote = 4,
  kDriveCdrom = 5,
  kDriveRamdisk = 6,
};

// File-system flags of a volume, as GetVolumeInformationA reports them.
enum : uint32_t {
  kFileCaseSensitiveSearch = 0x00000001,
  kFileCasePreservedNames = 0x00000002,
  kFileUnicodeOnDisk = 0x00000004,
  kFilePersistentAcls = 0x00000008,
  kFileFileCompression = 0x00000010,
  kFileVolumeQuotas = 0x00000020,
  kFileSupportsSparseFiles = 0x00000040,
  kFileSupportsReparsePoints = 0x00000080,
  kFileVolumeIsCompressed = 0x00008000,
  kFileSupportsObjectIds = 0x00010000,
  kFileSupportsEncryption = 0x00020000,
};

struct DiskFreeSpace {  // GetDiskFreeSpaceA
  uint32_t sectorsPerCluster = 0;
  uint32_t bytesPerSector = 0;
  uint32_t freeClusters = 0;
  uint32_t totalClusters = 0;
};

struct DiskFreeSpaceEx {  // GetDiskFreeSpaceExA
  uint64_t freeBytesAvailable = 0;  // to the caller
  uint64_t totalBytes = 0;
  uint64_t totalFreeBytes = 0;
};

struct VolumeInformation {  // GetVolumeInformationA
  std::string label;
  std::string fileSystem;
  std::optional<uint32_t> serial;  // none when the volume's serial cannot be read
  uint32_t maxComponentLength = 0;
  uint32_t fileSystemFlags = 0;
};

class DriveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Any query may raise DriveError where the system raises (a device that is
// not ready); the collectors take it as a failed call.
class DriveSource {
 public:
  virtual ~DriveSource() = default;
  // Root strings of all drives in sign order ("C:\", "D:\"); nullopt when
  // the call fails. Keep the result in a variable before iterating over it:
  // `for (auto& r : *src.logicalDriveStrings())` reads a destroyed temporary.
  virtual std::optional<std::vector<std::string>> logicalDriveStrings() = 0;
  // Type of the drive of a root ("C:\"); kDriveNoRootDir for an unknown sign.
  virtual uint32_t driveType(std::string_view root) = 0;
  // Cluster figures; nullopt when the drive does not answer (no media).
  virtual std::optional<DiskFreeSpace> diskFreeSpace(std::string_view root) = 0;
  // False when the byte-count query does not exist on this system (asked
  // anew for every call, with the root the call is for).
  virtual bool hasDiskFreeSpaceEx(std::string_view root) = 0;
  // Byte counts; nullopt when the call fails.
  virtual std::optional<DiskFreeSpaceEx> diskFreeSpaceEx(std::string_view root) = 0;
  // Label, file-system name, serial and flags; nullopt when the call fails.
  virtual std::optional<VolumeInformation> volumeInformation(std::string_view root) = 0;
  // Where the drive lives (the mount point on Linux, the root elsewhere); "" for an unknown sign.
  virtual std::string mountPoint(std::string_view root) = 0;
};

}  // namespace plat
