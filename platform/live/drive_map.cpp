/*
 * Reads /proc/self/mountinfo text into MountEntry records and gives the visible, kept mounts drive
 * signs. It also turns file-system UUID text and ext superblocks into serials and labels.
 * parseMountInfo's output is meant for assignDriveSigns, which filters it through keptFileSystem
 * and isNetworkFileSystem. serialFromUuid and parseExtSuperblock stand apart and work on text or
 * bytes the caller has read. No state is shared between calls.
 */
#include "platform/live/drive_map.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "platform/common/text.h"

namespace plat {

namespace {

// mountinfo escapes blanks and backslashes as \040-style octal.
std::string unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A backslash is an escape only when three octal digits follow and the first is 0 to 3, so the
    // value fits a byte. "\040" gives 4*8 = 32, a blank; "\9" is copied as it stands.
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' &&
        s[i + 2] >= '0' && s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
      out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Splits on runs of blanks, so leading, trailing and repeated blanks yield no empty fields.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

bool keptFileSystem(const MountEntry& m) {
  // Network file systems are kept whatever their source is. Others are kept only when the source
  // is a /dev/ path, and even then not when the type is squashfs, devtmpfs or tmpfs.
  if (isNetworkFileSystem(m.fsType)) return true;
  if (m.source.rfind("/dev/", 0) != 0) return false;
  return m.fsType != "squashfs" && m.fsType != "devtmpfs" && m.fsType != "tmpfs";
}

}  // namespace

std::vector<MountEntry> parseMountInfo(std::string_view text) {
  std::vector<MountEntry> out;
  for (std::string_view line : eachLine(text)) {
    auto f = fields(line);
    // id parent major:minor root mountpoint options [optional...] - fstype source superoptions
    auto dash = std::find(f.begin(), f.end(), std::string_view("-"));
    // At least six fields must precede the first "-" field and two must follow it. For "7 1 8:1 /
    // /home rw - ext4 /dev/sda2 rw" the device is "8:1", the root "/", the mount point "/home",
    // the type "ext4" and the source "/dev/sda2". Lines that fail this test are skipped without
    // notice.
    if (f.size() < 6 || dash == f.end() || f.end() - dash < 3 || dash - f.begin() < 6) continue;
    MountEntry m;
    m.device = std::string(f[2]);
    m.root = unescape(f[3]);
    m.mountPoint = unescape(f[4]);
    m.fsType = unescape(dash[1]);
    m.source = unescape(dash[2]);
    out.push_back(std::move(m));
  }
  return out;
}

// An exact, case-sensitive match against the listed type names.
bool isNetworkFileSystem(std::string_view t) {
  static const char* const kinds[] = {"nfs",        "nfs4",   "cifs", "smb3",      "smbfs", "fuse.sshfs",
                                      "sshfs",      "ncpfs",  "afs",  "ceph",      "9p",    "fuse.glusterfs",
                                      "glusterfs", "davfs",  "fuse.davfs2"};
  for (const char* k : kinds)
    if (t == k) return true;
  return false;
}

std::vector<MappedDrive> assignDriveSigns(const std::vector<MountEntry>& mounts,
                                          const std::vector<std::string>& opticalDevices) {
  // A later mount at the same place hides the earlier one.
  std::map<std::string, MountEntry> visible;
  // A later line overwrites an earlier one at the same mount point. The map then orders mount
  // points bytewise, so "/data" comes before "/home".
  for (const auto& m : mounts) visible[m.mountPoint] = m;

  std::vector<MappedDrive> out;
  std::set<std::string> devicesTaken;
  std::set<std::string> sourcesMounted;
  auto take = [&](const MountEntry& m, const std::string& sign) {
    MappedDrive d;
    d.sign = sign;
    d.mount = m;
    d.remote = isNetworkFileSystem(m.fsType);
    // Recording the major:minor pair stops a file system mounted at a second place from getting a
    // second sign. The one met first keeps it: C:, then the others in byte order.
    devicesTaken.insert(m.device);
    out.push_back(std::move(d));
  };
  // Collecting the sources of visible mounts keeps an optical drive whose disc is mounted from
  // being listed again as a drive without a disc.
  for (const auto& [point, m] : visible) sourcesMounted.insert(m.source);

  // "/" is C: even where it is no mount point of its own (a chroot, some
  // containers): its figures still come from the root folder.
  if (auto it = visible.find("/"); it != visible.end()) take(it->second, "C:");
  else take(MountEntry{"/", "/", "", "", ""}, "C:");
  // Signs run from D: to Z:, 23 in all. Once they are used up, later mounts and optical drives get
  // none.
  char letter = 'D';
  // std::map orders the mount points by their bytes.
  for (const auto& [point, m] : visible) {
    if (letter > 'Z') break;
    // Skipped here are "/" (already C:), bind mounts of a sub-folder (root other than "/"), file
    // systems that keptFileSystem rejects, and devices that already have a sign.
    if (point == "/" || m.root != "/" || !keptFileSystem(m) || devicesTaken.count(m.device)) continue;
    take(m, std::string(1, letter) + ":");
    ++letter;
  }
  std::vector<std::string> optical = opticalDevices;
  std::sort(optical.begin(), optical.end());
  // Sorting by bytes puts "/dev/sr0" before "/dev/sr1", but also "/dev/sr10" before "/dev/sr2".
  // These drives get no mount point, fsType "" and remote false.
  for (const auto& dev : optical) {
    if (letter > 'Z') break;
    if (sourcesMounted.count(dev)) continue;
    MappedDrive d;
    d.sign = std::string(1, letter) + ":";
    d.mount.source = dev;
    d.mount.fsType = "";
    out.push_back(std::move(d));
    ++letter;
  }
  return out;
}

// Only hex digits and dashes are allowed; any other character gives nullopt, and so do fewer than
// eight digits. With exactly 16 digits the last eight are used, otherwise the first eight.
// "ABCD-1234" becomes "ABCD1234", which is 0xABCD1234.
std::optional<uint32_t> serialFromUuid(std::string_view uuid) {
  std::string hex;
  for (char c : uuid)
    if (std::isxdigit(static_cast<unsigned char>(c))) hex += c;
    else if (c != '-') return std::nullopt;
  if (hex.size() < 8) return std::nullopt;
  std::string part = hex.size() == 16 ? hex.substr(8) : hex.substr(0, 8);
  // Eight hex digits always fit in 32 bits, so the cast loses nothing.
  return static_cast<uint32_t>(std::stoul(part, nullptr, 16));
}

bool parseExtSuperblock(std::string_view b, std::string& label, std::string& uuid) {
  // The block must reach the end of the 16-byte label at 0x78. label and uuid are changed only
  // when the function returns true.
  if (b.size() < 0x88) return false;
  auto byte = [&](size_t i) { return static_cast<unsigned char>(b[i]); };
  // The ext signature 0xEF53 is stored little-endian in bytes 0x38 and 0x39.
  if ((byte(0x38) | byte(0x39) << 8) != 0xEF53) return false;
  label.clear();
  for (size_t i = 0x78; i < 0x88 && b[i] != '\0'; ++i) label += b[i];
  static const char hex[] = "0123456789abcdef";
  uuid.clear();
  // The 16 UUID bytes at 0x68 are written as lower-case hex, with dashes before bytes 4, 6, 8 and
  // 10, which gives the 36-character 8-4-4-4-12 form.
  for (size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) uuid += '-';
    uuid += hex[byte(0x68 + i) >> 4];
    uuid += hex[byte(0x68 + i) & 0xF];
  }
  return true;
}

}  // namespace plat
