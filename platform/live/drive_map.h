#pragma once
// How the live platform names drives: every mounted file system that holds
// files of its own gets a drive sign. "/" is always C:; the others take D:
// to Z: in the byte order of their mount points; after them come optical
// drives without a mounted disc, in device-name order. A file system
// mounted twice, a bind mount of a sub-folder and a mount hidden by a
// later one at the same place get no sign. Kept: block-device file systems
// (not squashfs images) and network file systems. Not kept: memory and
// kernel file systems (tmpfs, proc, sysfs, cgroup, overlay ...).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

struct MountEntry {
  std::string mountPoint;
  std::string root;    // the part of the file system mounted ("/" for all of it)
  std::string fsType;  // "ext4", "nfs4", "fuse.sshfs" ...
  std::string source;  // "/dev/vda1", "server:/export" ...
  std::string device;  // "major:minor"
};

struct MappedDrive {
  std::string sign;  // "C:"
  MountEntry mount;  // mountPoint "" for an optical drive without a disc
  bool remote = false;
};

// Entries of /proc/self/mountinfo text, in file order (escapes decoded).
std::vector<MountEntry> parseMountInfo(std::string_view text);
bool isNetworkFileSystem(std::string_view fsType);
// Signs for the mounts; `opticalDevices` are "/dev/sr0"-style names of the
// computer's optical drives.
std::vector<MappedDrive> assignDriveSigns(const std::vector<MountEntry>& mounts,
                                          const std::vector<std::string>& opticalDevices);

// Label and 32-bit serial of a file system, from its UUID text as the
// by-uuid names show it: "1b2c3d4e-..." gives 0x1B2C3D4E, the FAT form
// "ABCD-1234" 0xABCD1234, the 16-digit NTFS form its last 8 digits.
std::optional<uint32_t> serialFromUuid(std::string_view uuid);
// Label and UUID of an ext2/3/4 superblock (the 1024 bytes at offset 1024).
bool parseExtSuperblock(std::string_view block, std::string& label, std::string& uuid);

}  // namespace plat
