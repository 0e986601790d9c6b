/*
 * Builds the device list by walking the registry's enumeration tree three levels deep (enumerator,
 * device, instance) and filling each instance from its own values and from its class, driver and
 * service keys. GetInfo runs the walk, sorts the records by class name and then sets DeviceCount,
 * which GetDevice, WriteSection and devicesOfClass use as the bound. Whether the system is NT-like
 * is read once, at construction, and picks every root path. A value of the wrong type leaves its
 * field empty, and only the first such message of a walk is kept in skipped_.
 */
#include "collect/ksi_devices.h"

#include <algorithm>

#include "platform/registry.h"
#include "platform/common/text.h"

// The index of a name is the class number stored in TDevice::DeviceClass: "Display" is 3, "Net" 21
// and "Unknown" 24, matching the constants in the header. GetDeviceClass matches by prefix in this
// order, so a class such as "NetTrans" also gets 21.
const std::array<const char*, 35> DeviceClassNames = {
    "Battery",  "Computer",     "DiskDrive",  "Display",        "CDROM",       "fdc",
    "FloppyDisk", "GPS",        "HID",        "hdc",            "1394",        "Image",
    "Infrared", "Keyboard",     "MediumChanger", "MTD",         "Mouse",       "Modem",
    "Monitor",  "MultiFunction", "MultiPortSerial", "Net",      "LegacyDriver", "NtApm",
    "Unknown",  "PCMCIA",       "Ports",      "Printer",        "SCSIAdapter", "SmartCardReader",
    "MEDIA",    "Volume",       "System",     "TapeDrive",      "USB",
};

namespace {

const char* const kServicesRoot = "SYSTEM\\CurrentControlSet\\Services\\";

// Looks only at the direct children of the key that is open on reg, ignoring case.
bool hasSubKey(const plat::Registry& reg, const std::string& name) {
  for (const auto& k : reg.getKeyNames())
    if (plat::sameText(k, name)) return true;
  return false;
}

// A value stored as text or as a multi-string (joined without separators).
// Throws for a REG_DWORD or for more than 255 bytes.
std::string readTextOrMultiString(const plat::Registry& reg, const char* name) {
  // A value that does not exist gives an empty string. Any type other than the two text types is
  // read as raw bytes and joined by MultiStringToText.
  plat::RegType type = reg.getDataType(name);
  if (type == plat::RegType::None) return {};
  if (type == plat::RegType::Sz || type == plat::RegType::ExpandSz) return reg.readString(name);
  return MultiStringToText(reg.readBinaryData(name, 255));
}

// Both names are upper-cased and compared bytewise, so names that differ only in case sort
// together.
bool lessClassName(const std::unique_ptr<TDevice>& a, const std::unique_ptr<TDevice>& b) {
  return plat::upperCase(a->ClassName) < plat::upperCase(b->ClassName);
}

}  // namespace

TDevices::TDevices(CollectorContext& ctx) : ctx_(ctx), ntLike_(ctx.state.isNTLike()) {}

TDevices::~TDevices() { ClearDevices(); }

// Class keys sit under Control on NT-like systems and under Services otherwise. Both ReadClassInfo
// and ReadDriverInfo open paths below this root.
std::string TDevices::classRoot() const {
  return ntLike_ ? "SYSTEM\\CurrentControlSet\\Control\\Class"
                 : "SYSTEM\\CurrentControlSet\\Services\\Class";
}

void TDevices::GetInfo() {
  // Cleared before the walk so that a message from an earlier GetInfo is not shown again.
  skipped_.clear();
  guarded(ctx_, "TDevices.GetInfo", [&] {
    try {
      EnumerateDevices();
    } catch (...) {
      // Never leave a count that disagrees with the list.
      ClearDevices();
      // ClearDevices does not touch the count, so it is reset here by hand.
      DeviceCount = 0;
      throw;
    }
    // Stable and locale-free, so equal class names keep their registry order
    // and the first display adapter is the same on every scan.
    std::stable_sort(list_.begin(), list_.end(), lessClassName);
    DeviceCount = static_cast<int>(list_.size());
  });
  // Shown once, after the walk and outside the guard, so a run with many odd values gives a single
  // message.
  if (!skipped_.empty() && ReportSkippedValues) ctx_.errors.showError("TDevices.GetInfo", skipped_);
}

// A missing value returns empty without a read; only a read that throws is recorded.
std::string TDevices::readText(const plat::Registry& reg, const char* name) {
  if (!reg.valueExists(name)) return {};
  try {
    return reg.readString(name);
  } catch (const plat::RegistryError& e) {
    // One odd value must not cost the whole list: the field stays empty.
    if (skipped_.empty()) skipped_ = e.what();
    return {};
  }
}

// Unlike readText, an error here is not recorded in skipped_. A REG_DWORD value or one longer than
// 255 bytes simply gives an empty ID.
std::string TDevices::readMultiText(const plat::Registry& reg, const char* name) {
  try {
    return readTextOrMultiString(reg, name);
  } catch (const plat::RegistryError&) {
    return {};
  }
}

// The single Registry object is reused for every path. Each level's child names are copied and the
// key closed before its children are opened, and a key that fails to open is skipped along with
// everything below it.
void TDevices::EnumerateDevices() {
  ClearDevices();
  // On other systems the relative path "Enum" is opened instead.
  const std::string root = ntLike_ ? "SYSTEM\\CurrentControlSet\\Enum" : "Enum";
  plat::Registry reg(ctx_.platform);
  if (!reg.openKeyReadOnly(root)) return;
  const auto enumerators = reg.getKeyNames();
  reg.closeKey();

  for (const auto& e : enumerators) {
    // The "Network" enumerator is skipped on non-NT systems.
    if (!ntLike_ && e == "Network") continue;
    const std::string ePath = root + "\\" + e;
    if (!reg.openKeyReadOnly(ePath)) continue;
    const auto devices = reg.getKeyNames();
    reg.closeKey();
    for (const auto& d : devices) {
      const std::string dPath = ePath + "\\" + d;
      if (!reg.openKeyReadOnly(dPath)) continue;
      const auto instances = reg.getKeyNames();
      reg.closeKey();
      for (const auto& i : instances) {
        const std::string iPath = dPath + "\\" + i;
        if (!reg.openKeyReadOnly(iPath)) continue;
        // On NT-like systems an instance without a "Control" subkey is skipped.
        if (ntLike_ && !hasSubKey(reg, "Control")) {
          reg.closeKey();
          continue;
        }
        auto device = std::make_unique<TDevice>();
        readInstance(reg, e, iPath, *device);
        reg.closeKey();
        // A device whose class name is blank after trimming is dropped. Its class number is set
        // only for kept records.
        if (!plat::trimAnsi(device->ClassName).empty()) {
          device->DeviceClass = GetDeviceClass(device->ClassName);
          list_.push_back(std::move(device));
        }
      }
    }
  }
}

// Order matters here. If LocationInformation is empty, Location takes the display name of the
// service named like the enumerator, and that call also sets ServiceGroup and ServiceType. The
// later call for the device's own Service overwrites group and type, but only when that service
// key opens. A device with no Service value therefore keeps the enumerator's group and type.
void TDevices::readInstance(plat::Registry& reg, const std::string& enumerator, const std::string& path,
                            TDevice& device) {
  device.ClassGUID = plat::upperCase(readText(reg, "ClassGUID"));
  device.FriendlyName = readText(reg, "FriendlyName");
  device.DeviceDesc = readText(reg, "DeviceDesc");
  device.Mfg = readText(reg, "Mfg");
  device.Service = readText(reg, "Service");
  device.Location = readText(reg, "LocationInformation");
  if (device.Location.empty())
    ReadServiceInfo(enumerator, device.Location, device.ServiceGroup, device.ServiceType);
  ReadClassInfo(device.ClassGUID, device);
  // The instance's own Class value is used only when the class key gave no name.
  if (device.ClassName.empty() && reg.valueExists("Class")) device.ClassName = readText(reg, "Class");
  ReadDriverInfo(readText(reg, "Driver"), device);
  ReadServiceInfo(device.Service, device.ServiceName, device.ServiceGroup, device.ServiceType);
  device.RegKey = path;
  device.HardwareID = readMultiText(reg, "HardwareID");
}

// Key names are matched ignoring case because the GUID was upper-cased. On non-NT systems the
// Class name comes from the GUID key, but the icon and description come from the key named by its
// Link value; with no Link they stay empty. Passing an empty name to readText reads the key's
// default value.
void TDevices::ReadClassInfo(const std::string& classGUID, TDevice& device) {
  if (classGUID.empty()) return;
  const std::string root = classRoot();
  plat::Registry reg(ctx_.platform);
  if (!reg.openKeyReadOnly(root)) return;
  const auto names = reg.getKeyNames();
  reg.closeKey();
  auto found = std::find_if(names.begin(), names.end(),
                            [&](const std::string& n) { return plat::sameText(n, classGUID); });
  if (found == names.end() || !reg.openKeyReadOnly(root + "\\" + *found)) return;
  device.ClassName = readText(reg, "Class");
  if (!ntLike_) {
    const std::string link = readText(reg, "Link");
    reg.closeKey();
    if (link.empty() || !reg.openKeyReadOnly(root + "\\" + link)) return;
  }
  device.ClassIcon = readText(reg, "Icon");
  device.ClassDesc = readText(reg, "");
}

void TDevices::ReadDriverInfo(std::string driver, TDevice& device) {
  // Doubled backslashes are collapsed before the value is used as a path below the class root.
  driver = ReplaceText(driver, "\\\\", "\\");
  if (driver.empty()) return;
  plat::Registry reg(ctx_.platform);
  if (!reg.openKeyReadOnly(classRoot() + "\\" + driver)) return;
  device.DriverDate = readText(reg, "DriverDate");
  device.DriverVersion = readText(reg, "DriverVersion");
  device.DriverProvider = readText(reg, "ProviderName");
}

// Group is read outside the try block. If reading DisplayName or Type throws, displayName is
// cleared and type keeps its earlier value. A missing Type gives 0.
void TDevices::ReadServiceInfo(const std::string& service, std::string& displayName, std::string& group,
                               int32_t& type) {
  // An empty name would open the Services key itself.
  if (service.empty()) return;
  plat::Registry reg(ctx_.platform);
  if (!reg.openKeyReadOnly(kServicesRoot + service)) return;
  group = readText(reg, "Group");
  try {
    displayName = readTextOrMultiString(reg, "DisplayName");
    type = reg.valueExists("Type") ? reg.readInteger("Type") : 0;
  } catch (const plat::RegistryError&) {
    displayName.clear();
  }
}

void TDevices::GetDevice(int index, TDevice& device) const {
  if (index < 0 || index >= static_cast<int>(list_.size())) return;
  device = *list_[static_cast<size_t>(index)];
}

// Both sides are upper-cased and the first entry that is a prefix wins. "display" gives 3, and a
// name with no matching prefix gives DeviceClassUnknown.
uint8_t TDevices::GetDeviceClass(const std::string& className) {
  const std::string name = plat::upperCase(className);
  for (size_t i = 0; i < DeviceClassNames.size(); ++i)
    if (name.starts_with(plat::upperCase(DeviceClassNames[i]))) return static_cast<uint8_t>(i);
  return DeviceClassUnknown;
}

void TDevices::ClearDevices() {
  while (!list_.empty()) list_.pop_back();
}

// Each device gives one line of the form "class=name". ClassDesc is used in place of ClassName,
// and FriendlyName in place of DeviceDesc, whenever the preferred field is not blank. A line
// already written is skipped, so two identical devices give one line.
void TDevices::WriteSection(ScanText& list) const {
  scantext::appendTag(list, "DEVICES");
  std::vector<std::string> lines;
  for (int i = 0; i < DeviceCount; ++i) {
    TDevice d;
    GetDevice(i, d);
    const std::string& name = plat::trimAnsi(d.FriendlyName).empty() ? d.DeviceDesc : d.FriendlyName;
    const std::string& cls = plat::trimAnsi(d.ClassDesc).empty() ? d.ClassName : d.ClassDesc;
    lines.push_back(scantext::clean(cls) + "=" + scantext::clean(name));
  }
  // The text before holds a line per program; only a device line that
  // begins with "=" could equal one of those value lines.
  const bool valueLines = std::any_of(lines.begin(), lines.end(), [](const auto& l) { return l.starts_with('='); });
  scantext::LineSet written(list, valueLines);
  for (auto& line : lines) {
    if (written.contains(line)) continue;
    written.insert(line);
    list.push_back(std::move(line));
  }
  scantext::appendEndTag(list, "DEVICES");
}

// Reporting is turned off before GetInfo. The matching records are copies, returned in the list's
// sorted order.
std::vector<TDevice> devicesOfClass(CollectorContext& ctx, uint8_t deviceClass) {
  TDevices devices(ctx);
  devices.ReportSkippedValues = false;
  devices.GetInfo();
  std::vector<TDevice> found;
  for (int i = 0; i < devices.DeviceCount; ++i) {
    TDevice d;
    devices.GetDevice(i, d);
    if (d.DeviceClass == deviceClass) found.push_back(std::move(d));
  }
  return found;
}
