/*
 * A live drive source that reports no drives. It answers an empty drive list, the
 * no-root-directory type for any path, and no free-space, volume or mount-point facts.
 */
#include "platform/drive_source.h"

namespace plat {

namespace {

class LiveDriveSource : public DriveSource {
 public:
  std::optional<std::vector<std::string>> logicalDriveStrings() override { return std::vector<std::string>{}; }
  uint32_t driveType(std::string_view) override { return kDriveNoRootDir; }
  std::optional<DiskFreeSpace> diskFreeSpace(std::string_view) override { return std::nullopt; }
  // Reports that the extended free-space call exists, though diskFreeSpaceEx answers nothing.
  bool hasDiskFreeSpaceEx(std::string_view) override { return true; }
  std::optional<DiskFreeSpaceEx> diskFreeSpaceEx(std::string_view) override { return std::nullopt; }
  std::optional<VolumeInformation> volumeInformation(std::string_view) override { return std::nullopt; }
  std::string mountPoint(std::string_view) override { return {}; }
};

}  // namespace

std::unique_ptr<DriveSource> makeLiveDriveSource() { return std::make_unique<LiveDriveSource>(); }

}  // namespace plat
