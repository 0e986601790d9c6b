/*
 * A drive source that answers drive queries from a JSON fixture section instead of the system. The
 * constructor turns each two-letter key such as "c:" into a FixtureDrive stored under its
 * upper-cased sign, and keeps the keys in file order for logicalDriveStrings(). Every query looks
 * its root up by the first two characters, upper-cased, so "c:\" and "C:" reach the same drive. A
 * root the fixture lacks gets the no-root-dir type, and the free-space and volume queries answer
 * nothing for it.
 */
#include "platform/drive_source.h"

#include <map>
#include <nlohmann/json.hpp>

#include "platform/text.h"

namespace plat {

namespace {

// "C:\", "c:" and "C:" all name drive "C:".
std::string signOf(std::string_view root) { return upperCase(root.substr(0, 2)); }

// Maps a flag's symbolic name to its bit so a fixture can list flags by name; an unknown name
// throws rather than being dropped.
uint32_t flagByName(const std::string& name) {
  static const std::pair<const char*, uint32_t> names[] = {
      {"FILE_CASE_SENSITIVE_SEARCH", kFileCaseSensitiveSearch},
      {"FILE_CASE_PRESERVED_NAMES", kFileCasePreservedNames},
      {"FILE_UNICODE_ON_DISK", kFileUnicodeOnDisk},
      {"FILE_PERSISTENT_ACLS", kFilePersistentAcls},
      {"FILE_FILE_COMPRESSION", kFileFileCompression},
      {"FILE_VOLUME_QUOTAS", kFileVolumeQuotas},
      {"FILE_SUPPORTS_SPARSE_FILES", kFileSupportsSparseFiles},
      {"FILE_SUPPORTS_REPARSE_POINTS", kFileSupportsReparsePoints},
      {"FILE_VOLUME_IS_COMPRESSED", kFileVolumeIsCompressed},
      {"FILE_SUPPORTS_OBJECT_IDS", kFileSupportsObjectIds},
      {"FILE_SUPPORTS_ENCRYPTION", kFileSupportsEncryption},
  };
  for (const auto& [n, v] : names)
    if (name == n) return v;
  throw std::runtime_error("unknown file-system flag in fixture: " + name);
}

struct FixtureDrive {
  uint32_t type = kDriveFixed;
  bool media = true;
  int mediaCalls = -1;  // free-space queries that answer; -1: all
  DiskFreeSpace clusters;
  // Product derives the extended free space from the cluster figures; Given returns exValues;
  // Unavailable reports the call as missing; Raise throws exRaise; Fail answers nothing.
  enum class Ex { Product, Given, Unavailable, Raise, Fail } ex = Ex::Product;
  DiskFreeSpaceEx exValues;
  std::string exRaise;
  // A drive without a "volume" key gets default information; a "volume" that is present but not an
  // object (such as null) leaves this empty, so volumeInformation() answers nothing even with
  // media present.
  std::optional<VolumeInformation> volume;
  std::string mountPoint;
};

class FixtureDriveSource : public DriveSource {
 public:
  explicit FixtureDriveSource(const nlohmann::ordered_json& s) {
    if (!s.is_object()) return;
    logicalFails_ = s.value("logicalFails", false);
    for (const auto& [key, d] : s.items()) {
      // Only keys shaped like "X:" with an object value are drives; other keys, such as
      // "logicalFails", are skipped.
      if (key.size() != 2 || key[1] != ':' || !d.is_object()) continue;
      FixtureDrive drive;
      drive.type = d.value("type", static_cast<uint32_t>(kDriveFixed));
      drive.media = d.value("media", true);
      drive.mediaCalls = d.value("mediaCalls", -1);
      if (auto c = d.find("clusters"); c != d.end()) {
        drive.clusters.sectorsPerCluster = c->value("sectorsPerCluster", 0u);
        drive.clusters.bytesPerSector = c->value("bytesPerSector", 0u);
        drive.clusters.freeClusters = c->value("freeClusters", 0u);
        drive.clusters.totalClusters = c->value("totalClusters", 0u);
      }
      if (auto e = d.find("ex"); e != d.end()) {
        if (e->is_string() && e->get<std::string>() == "unavailable") {
          drive.ex = FixtureDrive::Ex::Unavailable;
        } else if (e->is_object() && e->contains("raise")) {
          drive.ex = FixtureDrive::Ex::Raise;
          drive.exRaise = e->at("raise").get<std::string>();
        } else if (e->is_object() && e->value("fail", false)) {
          drive.ex = FixtureDrive::Ex::Fail;
        } else if (e->is_object()) {
          drive.ex = FixtureDrive::Ex::Given;
          drive.exValues.freeBytesAvailable = e->value("free", uint64_t{0});
          drive.exValues.totalBytes = e->value("total", uint64_t{0});
          // Without "totalFree", the free total equals the bytes available to the caller.
          drive.exValues.totalFreeBytes = e->value("totalFree", drive.exValues.freeBytesAvailable);
        } else {
          throw std::runtime_error("bad \"ex\" of drive " + key + ": " + e->dump());
        }
      }
      if (auto v = d.find("volume"); v == d.end()) {
        drive.volume = VolumeInformation{};
      } else if (v->is_object()) {
        VolumeInformation vi;
        vi.label = v->value("label", "");
        vi.fileSystem = v->value("fileSystem", "");
        if (auto serial = v->find("serial"); serial != v->end() && !serial->is_null())
          vi.serial = serial->get<uint32_t>();
        vi.maxComponentLength = v->value("maxComponentLength", 255u);
        // "flags" is either a list of names OR-ed together, or one number taken as the whole mask.
        if (auto f = v->find("flags"); f != v->end()) {
          if (f->is_array())
            for (const auto& n : *f) vi.fileSystemFlags |= flagByName(n.get<std::string>());
          else
            vi.fileSystemFlags = f->get<uint32_t>();
        }
        drive.volume = vi;
      }
      // Defaults to the root of the drive itself: key "c:" gives "C:\".
      drive.mountPoint = d.value("mountPoint", upperCase(key) + "\\");
      order_.push_back(upperCase(key));
      drives_[upperCase(key)] = drive;
    }
  }

  std::optional<std::vector<std::string>> logicalDriveStrings() override {
    if (logicalFails_) return std::nullopt;
    std::vector<std::string> roots;
    for (const auto& s : order_) roots.push_back(s + "\\");
    return roots;
  }

  uint32_t driveType(std::string_view root) override {
    const FixtureDrive* d = find(root);
    return d ? d->type : kDriveNoRootDir;
  }

  std::optional<DiskFreeSpace> diskFreeSpace(std::string_view root) override {
    FixtureDrive* d = find(root);
    if (!d || !d->media) return std::nullopt;
    // A positive count is used up one call at a time: with 2, two queries answer and every later
    // one answers nothing; -1 never runs out.
    if (d->mediaCalls == 0) return std::nullopt;
    if (d->mediaCalls > 0) --d->mediaCalls;
    return d->clusters;
  }

  bool hasDiskFreeSpaceEx(std::string_view root) override {
    const FixtureDrive* d = find(root);
    // A drive the fixture lacks still reports the extended query as present, and that query then
    // answers nothing.
    return !d || d->ex != FixtureDrive::Ex::Unavailable;
  }

  std::optional<DiskFreeSpaceEx> diskFreeSpaceEx(std::string_view root) override {
    const FixtureDrive* d = find(root);
    if (!d || !d->media) return std::nullopt;
    switch (d->ex) {
      case FixtureDrive::Ex::Raise:
        throw DriveError(d->exRaise);
      case FixtureDrive::Ex::Fail:
      case FixtureDrive::Ex::Unavailable:
        return std::nullopt;
      case FixtureDrive::Ex::Given:
        return d->exValues;
      case FixtureDrive::Ex::Product:
        break;
    }
    // The product is taken in 64 bits so large disks do not overflow: 8 sectors of 512 bytes give
    // a 4096-byte cluster, and 1000 free clusters give 4,096,000 free bytes.
    const uint64_t cluster = uint64_t{d->clusters.sectorsPerCluster} * d->clusters.bytesPerSector;
    DiskFreeSpaceEx ex;
    ex.totalBytes = cluster * d->clusters.totalClusters;
    ex.freeBytesAvailable = cluster * d->clusters.freeClusters;
    // The free total is the same as the bytes available, as no quota is modelled here.
    ex.totalFreeBytes = ex.freeBytesAvailable;
    return ex;
  }

  std::optional<VolumeInformation> volumeInformation(std::string_view root) override {
    const FixtureDrive* d = find(root);
    if (!d || !d->media) return std::nullopt;
    return d->volume;
  }

  std::string mountPoint(std::string_view root) override {
    const FixtureDrive* d = find(root);
    return d ? d->mountPoint : std::string();
  }

 private:
  // Returns a pointer into drives_ so that diskFreeSpace() can count down that drive's mediaCalls.
  FixtureDrive* find(std::string_view root) {
    auto it = drives_.find(signOf(root));
    return it == drives_.end() ? nullptr : &it->second;
  }

  bool logicalFails_ = false;
  std::vector<std::string> order_;
  std::map<std::string, FixtureDrive> drives_;
};

}  // namespace

std::unique_ptr<DriveSource> makeFixtureDriveSource(const nlohmann::ordered_json& section) {
  return std::make_unique<FixtureDriveSource>(section);
}

}  // namespace plat
