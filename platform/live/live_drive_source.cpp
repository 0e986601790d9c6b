/*
 * Lists the mounted file systems as lettered drives and answers questions about single drives from
 * one cached mount table. logicalDriveStrings rereads the mountinfo file and assigns signs. The
 * other methods find a drive by its sign and read the table lazily if no listing came first. Space
 * figures come from statvfs on the mount point. For remote mounts that call runs under a time
 * bound, and a shared set of pending mount points keeps a hung mount from being asked again.
 * Volume label and serial come from a superblock read at byte 1024, else from udev's by-label and
 * by-uuid links.
 */
#include "platform/live/live_drive_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <climits>
#include <set>

#include "platform/common/bounded_call.h"
#include "platform/common/text.h"
#include "platform/live/drive_map.h"

namespace plat {

namespace {

// A dead network mount must not hang the scan.
constexpr std::chrono::milliseconds kRemoteTimeout{3000};

// Optical drives are the block devices whose sysfs name starts with "sr"; for example "sr0"
// becomes "/dev/sr0", which assignDriveSigns receives.
std::vector<std::string> opticalDevices(const std::string& sys) {
  std::vector<std::string> out;
  for (const auto& name : listFolder(sys + "/class/block"))
    if (name.rfind("sr", 0) == 0) out.push_back("/dev/" + name);
  return out;
}


// "removable" of the device, or of the whole disk for a partition.
bool isRemovableDevice(const std::string& sys, const std::string& device) {
  const std::string dir = sys + "/dev/block/" + device;
  std::string v = trimAnsi(readFirstLine(dir + "/removable"));
  if (v.empty()) v = trimAnsi(readFirstLine(dir + "/../removable"));
  return v == "1";
}

// Saturates instead of wrapping: 5,000,000,000 blocks report as 4294967295.
uint32_t clamp32(uint64_t v) { return v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v); }

// The by-label / by-uuid name whose link points at the device.
std::string nameLinkedTo(const std::string& folder, const std::string& source) {
  std::string found;
  char real[PATH_MAX];
  // A source that does not resolve yields an empty name.
  if (!realpath(source.c_str(), real)) return found;
  for (const auto& n : listFolder(folder)) {
    if (n[0] == '.') continue;
    char target[PATH_MAX];
    const std::string link = folder + "/" + n;
    // realpath follows each link, so only a link that ends at the same real device as the source
    // matches.
    if (!realpath(link.c_str(), target) || std::string(target) != real) continue;
    // udev escapes blanks and slashes as \x20-style hex.
    for (size_t i = 0; i < n.size(); ++i) {
      // The escape needs all four characters inside the name; for example "My\x20Disk" decodes to
      // "My Disk".
      if (n[i] == '\\' && i + 3 < n.size() && n[i + 1] == 'x' && hexDigitValue(n[i + 2]) >= 0 &&
          hexDigitValue(n[i + 3]) >= 0) {
        found += static_cast<char>(hexDigitValue(n[i + 2]) * 16 + hexDigitValue(n[i + 3]));
        i += 3;
      } else {
        found += n[i];
      }
    }
    // The first matching link wins; the rest of the folder is not read.
    break;
  }
  return found;
}

// Unknown file system types are treated as case-sensitive and case-preserving; iso9660 gets no
// flags at all.
uint32_t fileSystemFlags(const std::string& fs) {
  static const char* const posix[] = {"ext2", "ext3", "ext4", "xfs", "btrfs", "f2fs", "jfs", "reiserfs", "zfs"};
  for (const char* p : posix)
    if (fs == p) return kFileCaseSensitiveSearch | kFileCasePreservedNames | kFileSupportsSparseFiles;
  if (fs == "vfat" || fs == "exfat" || fs == "ntfs" || fs == "ntfs3" || fs == "fuseblk")
    return kFileCasePreservedNames | kFileUnicodeOnDisk;
  if (fs == "udf") return kFileCaseSensitiveSearch | kFileCasePreservedNames | kFileUnicodeOnDisk;
  if (fs == "iso9660") return 0;
  return kFileCaseSensitiveSearch | kFileCasePreservedNames;
}

class LiveDriveSource : public DriveSource {
 public:
  explicit LiveDriveSource(const LiveRoots& roots) : mountInfoPath_(roots.proc + "/self/mountinfo"), sys_(roots.sys) {}

  // Returns each sign with a backslash, such as "C:\"; this never returns nullopt.
  std::optional<std::vector<std::string>> logicalDriveStrings() override {
    // A listing reads the mount table anew; the questions about single
    // drives that follow answer from it, so a sign keeps naming the drive
    // that was listed, and a computer with thousands of mounts does not
    // have its table read and sorted again for every question.
    drives_ = readDrives();
    std::vector<std::string> roots;
    for (const auto& d : *drives_) roots.push_back(d.sign + "\\");
    return roots;
  }

  // The checks run in this order, so an iso9660 or udf mount reports as CD-ROM even when it is
  // remote. An unknown sign gives kDriveNoRootDir.
  uint32_t driveType(std::string_view root) override {
    auto d = find(root);
    if (!d) return kDriveNoRootDir;
    const MountEntry& m = d->mount;
    if (m.source.rfind("/dev/sr", 0) == 0 || m.fsType == "iso9660" || m.fsType == "udf") return kDriveCdrom;
    if (d->remote) return kDriveRemote;
    if (m.fsType == "tmpfs" || m.fsType == "ramfs") return kDriveRamdisk;
    if (isRemovableDevice(sys_, m.device)) return kDriveRemovable;
    return kDriveFixed;
  }

  std::optional<DiskFreeSpace> diskFreeSpace(std::string_view root) override {
    auto st = stat(root);
    if (!st) return std::nullopt;
    DiskFreeSpace f;
    // statvfs counts blocks in f_frsize units; a zero fragment size falls back to f_bsize.
    const uint64_t frsize = st->f_frsize ? st->f_frsize : st->f_bsize;
    // Sizes that are multiples of 512 split into 512-byte sectors: 4096 gives 512 bytes and 8
    // sectors per cluster. A size such as 1000 becomes one sector of 1000 bytes.
    f.bytesPerSector = (frsize >= 512 && frsize % 512 == 0) ? 512 : clamp32(frsize);
    // The zero check covers a block size of 0, which leaves both fields at 0.
    f.sectorsPerCluster = f.bytesPerSector ? clamp32(frsize / f.bytesPerSector) : 0;
    f.totalClusters = clamp32(st->f_blocks);
    // f_bavail is the free space open to unprivileged users, not f_bfree.
    f.freeClusters = clamp32(st->f_bavail);
    return f;
  }

  // Always true, because diskFreeSpaceEx serves every root the same way.
  bool hasDiskFreeSpaceEx(std::string_view) override { return true; }

  std::optional<DiskFreeSpaceEx> diskFreeSpaceEx(std::string_view root) override {
    auto st = stat(root);
    if (!st) return std::nullopt;
    const uint64_t frsize = st->f_frsize ? st->f_frsize : st->f_bsize;
    DiskFreeSpaceEx ex;
    // The byte counts are 64-bit products and are not clamped: 1,000,000 blocks of 4096 bytes give
    // 4,096,000,000 bytes.
    ex.totalBytes = uint64_t{st->f_blocks} * frsize;
    ex.freeBytesAvailable = uint64_t{st->f_bavail} * frsize;
    ex.totalFreeBytes = uint64_t{st->f_bfree} * frsize;
    return ex;
  }

  std::optional<VolumeInformation> volumeInformation(std::string_view root) override {
    auto d = find(root);
    if (!d) return std::nullopt;
    // A failed statvfs, or a remote mount that is still hanging, makes the whole answer nullopt
    // even for a known drive.
    auto st = stat(root);
    if (!st) return std::nullopt;
    VolumeInformation v;
    v.fileSystem = d->mount.fsType;
    v.maxComponentLength = clamp32(st->f_namemax);
    v.fileSystemFlags = fileSystemFlags(v.fileSystem);
    // Only device-backed sources get a label and serial; others keep the defaults.
    if (d->mount.source.rfind("/dev/", 0) == 0) {
      std::string label, uuid;
      // The superblock is tried first; only when it cannot be read or parsed are the udev links
      // searched.
      if (!readExtIds(d->mount.source, label, uuid)) {
        label = nameLinkedTo("/dev/disk/by-label", d->mount.source);
        uuid = nameLinkedTo("/dev/disk/by-uuid", d->mount.source);
      }
      v.label = label;
      v.serial = serialFromUuid(uuid);
    }
    return v;
  }

  // An unknown sign gives an empty string.
  std::string mountPoint(std::string_view root) override {
    auto d = find(root);
    return d ? d->mount.mountPoint : std::string();
  }

 private:
  const std::vector<MappedDrive>& drives() {
    // Used when a question comes before any listing; later listings replace the cache.
    if (!drives_) drives_ = readDrives();
    return *drives_;
  }

  std::vector<MappedDrive> readDrives() const {
    // Without /proc (a chroot) the mount list is empty, and "/" is still C:.
    std::string text;
    readTextFile(mountInfoPath_, text);
    return assignDriveSigns(parseMountInfo(text), opticalDevices(sys_));
  }

  std::optional<MappedDrive> find(std::string_view root) {
    // Only the first two characters count, upper-cased, so "c:\" and "C:" both match the sign
    // "C:".
    const std::string sign = upperCase(root.substr(0, 2));
    // Each call walks the list and returns a copy of the matching entry.
    for (auto& d : drives())
      if (d.sign == sign) return d;
    return std::nullopt;
  }

  static bool readExtIds(const std::string& device, std::string& label, std::string& uuid) {
    int fd = ::open(device.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    char block[1024];
    // Reads the 1024 bytes at offset 1024. A short read or a failed read makes this return false.
    ssize_t n = pread(fd, block, sizeof block, 1024);
    ::close(fd);
    return n == static_cast<ssize_t>(sizeof block) && parseExtSuperblock(std::string_view(block, sizeof block), label, uuid);
  }

  // statvfs of the drive's mount point; bounded in time on a network mount,
  // and not asked again while an earlier call on that mount still hangs.
  std::optional<struct statvfs> stat(std::string_view root) {
    auto d = find(root);
    // Drives without a mount point have nothing to stat.
    if (!d || d->mount.mountPoint.empty()) return std::nullopt;
    // A copy, so the lambda owns the path even if the helper thread outlives this call.
    const std::string point = d->mount.mountPoint;
    std::function<std::optional<struct statvfs>()> call = [point] {
      struct statvfs st{};
      if (statvfs(point.c_str(), &st) != 0) return std::optional<struct statvfs>();
      return std::optional<struct statvfs>(st);
    };
    // Local mounts are asked directly, with no time bound.
    if (!d->remote) return call();
    {
      std::lock_guard<std::mutex> lock(pending_->m);
      // A mount whose earlier call has not returned gets nullopt at once, without starting another
      // thread.
      if (pending_->points.count(point)) return std::nullopt;
      pending_->points.insert(point);
    }
    // The lambda holds its own shared_ptr, so the pending set stays alive as long as any helper
    // thread does.
    auto pending = pending_;
    std::function<std::optional<struct statvfs>()> tracked = [call, pending, point] {
      auto r = call();
      std::lock_guard<std::mutex> lock(pending->m);
      // The point is cleared only when statvfs finally returns, so a mount stays blocked for as
      // long as it hangs.
      pending->points.erase(point);
      return r;
    };
    // Waits at most kRemoteTimeout for the tracked call.
    return runBounded<struct statvfs>(std::move(tracked), kRemoteTimeout);
  }

  std::string mountInfoPath_;
  std::string sys_;
  // Cached drive list, filled by a listing or by the first lookup.
  std::optional<std::vector<MappedDrive>> drives_;

  struct Pending {
    std::mutex m;
    std::set<std::string> points;
  };
  // Shared with the helper threads of remote statvfs calls; the mutex guards the set.
  std::shared_ptr<Pending> pending_ = std::make_shared<Pending>();
};

}  // namespace

std::unique_ptr<DriveSource> makeLiveDriveSource(const LiveRoots& roots) {
  return std::make_unique<LiveDriveSource>(roots);
}

}  // namespace plat
