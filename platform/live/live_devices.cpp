/*
 * Builds a registry tree describing the hardware from Linux sysfs and proc. Each scan function
 * walks one sysfs area (PCI, USB, DRM cards, block devices, input devices, monitor connectors,
 * batteries) and appends LiveDevice records. mountDevices then writes each record as an Enum
 * instance key and a class key. When a driver is bound, it also writes a numbered driver key and a
 * Services entry. PCI and USB names come from ids files through lookupIds, which caches its
 * findings per file under a mutex. The order of the scan calls fixes the device order, and with it
 * the driver numbers within each class.
 */
#include "platform/live/live_devices.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <mutex>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>

#include "platform/common/numbers.h"
#include "platform/common/text.h"
#include "platform/live/live_network_source.h"

namespace plat {

namespace {

// A wanted pair with this device number asks for the vendor's name only; lookupIds does not search
// for a device name for it.
constexpr uint32_t kAnyDevice = 0xFFFFFFFF;

// One row of kClasses: the class key name, the description stored as the class key's default
// value, and the Icon value.
struct ClassInfo {
  const char* name;
  const char* description;
  const char* icon;
};

// Our own class GUIDs: the row number closes the GUID.
const ClassInfo kClasses[] = {
    {"Display", "Display adapters", "-1"},
    {"Net", "Network adapters", "-5"},
    {"DiskDrive", "Disk drives", "-53"},
    {"CDROM", "DVD/CD-ROM drives", "-51"},
    {"USB", "Universal Serial Bus controllers", "-20"},
    {"MEDIA", "Sound, video and game controllers", "-19"},
    {"HID", "Human Interface Devices", "-24"},
    {"Keyboard", "Keyboards", "-3"},
    {"Mouse", "Mice and other pointing devices", "-2"},
    {"Monitor", "Monitors", "-1"},
    {"System", "System devices", "-27"},
    {"SCSIAdapter", "Storage controllers", "-10"},
    {"hdc", "IDE ATA/ATAPI controllers", "-9"},
    {"Battery", "Batteries", "-32"},
    {"1394", "IEEE 1394 host controllers", "-30"},
    {"Ports", "Ports (COM & LPT)", "-23"},
    {"Modem", "Modems", "-16"},
    {"Image", "Imaging devices", "-21"},
    {"SmartCardReader", "Smart card readers", "-25"},
    {"Printer", "Printers", "-4"},
    {"Unknown", "Other devices", "-18"},
};

// The last GUID group is the row number plus one, in 12 upper-case hex digits. Row 0 (Display)
// ends in 000000000001 and row 20 (Unknown) in 000000000015.
std::string classGuid(size_t row) {
  char text[48];
  std::snprintf(text, sizeof text, "{5B0C7E21-94D3-4F6A-B8E2-%012zX}", row + 1);
  return text;
}

// Matches class names without regard to letter case. A name not in the table falls to the last
// row, "Unknown".
size_t classRow(const std::string& name) {
  for (size_t i = 0; i < std::size(kClasses); ++i)
    if (sameText(kClasses[i].name, name)) return i;
  return std::size(kClasses) - 1;  // Unknown
}

// One device as the scans find it. enumerator, device and instance become its key path under Enum.
// className must name a kClasses row, or the device is filed as Unknown.
struct LiveDevice {
  std::string enumerator, device, instance;
  std::string className;
  std::string deviceDesc, friendlyName, mfg, location;
  std::vector<std::string> hardwareIds;
  std::string service;
  // Display adapters only.
  std::string chipType;
  uint64_t videoMemory = 0;
};

// Returns "" when the path does not exist or cannot be resolved.
std::string realPath(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// Gives the last component of the path a sysfs link resolves to; for a "driver" link that is the
// driver's name. Returns "" when the link is missing.
std::string linkName(const std::string& path) {
  std::string target = realPath(path);
  auto slash = target.rfind('/');
  return slash == std::string::npos ? std::string() : target.substr(slash + 1);
}

uint32_t readHex(const std::string& path) {
  // strtoul with base 16 accepts the "0x" prefix that sysfs writes, so "0x8086" gives 0x8086. A
  // missing file reads as "" and gives 0.
  return static_cast<uint32_t>(std::strtoul(readFirstLine(path).c_str(), nullptr, 16));
}

// A device the ids database does not name, under its maker's name when
// that is known.
std::string withMaker(const std::string& maker, const std::string& device) {
  return maker.empty() ? device : maker + " " + device;
}

std::string hex4(uint32_t v) {
  char text[16];
  // Only the low 16 bits are written, as four upper-case digits: 0x10ec gives "10EC".
  std::snprintf(text, sizeof text, "%04X", v & 0xFFFF);
  return text;
}

// Registry key names hold no backslash.
std::string keyName(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '_');
  return s;
}

// Devices whose sysfs path lies below one of these paths serve them.
bool servesAny(const std::string& devicePath, const std::set<std::string>& servedPaths) {
  // The added "/" stops ".../0000:00:02.0" from claiming ".../0000:00:02.01/net". Only an equal
  // path or one below devicePath matches.
  for (const auto& p : servedPaths)
    if (p == devicePath || p.starts_with(devicePath + "/")) return true;
  return false;
}

std::set<std::string> classDevicePaths(const std::string& classDir) {
  std::set<std::string> paths;
  // A class entry without a "device" link adds nothing.
  for (const auto& n : listFolder(classDir)) {
    std::string p = realPath(classDir + "/" + n + "/device");
    if (!p.empty()) paths.insert(p);
  }
  return paths;
}

// The driver bound to a PCI device; for a virtio transport, the driver of
// the virtio device on it, which names what the device is.
std::string pciDriver(const std::string& dir) {
  // For "virtio-pci", the first virtio child with a bound driver gives the result, such as
  // "virtio_net". Without one, the transport's own driver name is kept.
  std::string driver = linkName(dir + "/driver");
  if (driver == "virtio-pci")
    for (const auto& n : listFolder(dir))
      if (n.starts_with("virtio")) {
        std::string inner = linkName(dir + "/" + n + "/driver");
        if (!inner.empty()) return inner;
      }
  return driver;
}

// Video memory of a display adapter as its driver states it; 0 when the
// driver states none (a memory window of the card says nothing of it).
uint64_t videoMemory(const std::string& dir) {
  // A missing file gives 0.
  return std::strtoull(readFirstLine(dir + "/mem_info_vram_total").c_str(), nullptr, 10);
}

// A first pass reads every device's ids, so lookupIds is called once for the whole bus. A second
// pass builds the records in the same folder order.
void scanPci(const LiveRoots& roots, std::vector<LiveDevice>& out) {
  const std::string bus = roots.sys + "/bus/pci/devices";
  const auto netPaths = classDevicePaths(roots.sys + "/class/net");
  const auto drmPaths = classDevicePaths(roots.sys + "/class/drm");
  struct Raw {
    std::string address, path;
    uint32_t cls, vendor, device, subVendor, subDevice, revision;
  };
  std::vector<Raw> raws;
  std::vector<std::pair<uint32_t, uint32_t>> wanted;
  for (const auto& a : listFolder(bus)) {
    const std::string d = bus + "/" + a;
    Raw r{a, realPath(d), readHex(d + "/class"), readHex(d + "/vendor"), readHex(d + "/device"),
          readHex(d + "/subsystem_vendor"), readHex(d + "/subsystem_device"), readHex(d + "/revision")};
    wanted.emplace_back(r.vendor, r.device);
    raws.push_back(std::move(r));
  }
  // With no PCI devices, the ids file is never opened.
  if (raws.empty()) return;
  IdsNames names = lookupIds(roots.ids + "/pci.ids", wanted);
  for (const auto& r : raws) {
    const std::string d = bus + "/" + r.address;
    LiveDevice dev;
    dev.enumerator = "PCI";
    const std::string ven = "VEN_" + hex4(r.vendor) + "&DEV_" + hex4(r.device);
    // The subsystem part puts the subsystem device before the subsystem vendor. Vendor 0x8086,
    // device 0x100E, subsystem vendor 0x8086, subsystem device 0x001E and revision 2 give
    // "VEN_8086&DEV_100E&SUBSYS_001E8086&REV_02".
    const std::string subsys = "&SUBSYS_" + hex4(r.subDevice) + hex4(r.subVendor);
    char rev[8];
    std::snprintf(rev, sizeof rev, "%02X", r.revision & 0xFF);
    dev.device = ven + subsys + "&REV_" + rev;
    dev.instance = keyName(r.address);
    // Hardware ids run from the most specific down to the vendor alone.
    dev.hardwareIds = {"PCI\\" + dev.device, "PCI\\" + ven + subsys, "PCI\\" + ven, "PCI\\VEN_" + hex4(r.vendor)};
    dev.className = pciDeviceClass(r.cls, r.vendor, r.device, r.subDevice);
    // Owning a network interface or a DRM card overrides the class code. When both apply, Display
    // wins because it is set last.
    if (servesAny(r.path, netPaths)) dev.className = "Net";
    if (servesAny(r.path, drmPaths)) dev.className = "Display";
    auto vendorName = names.vendors.find(r.vendor);
    auto deviceName = names.devices.find({r.vendor, r.device});
    if (vendorName != names.vendors.end()) dev.mfg = vendorName->second;
    // A named device is prefixed with its vendor's name when that is known. An unnamed one falls
    // back to its numeric ids.
    if (deviceName != names.devices.end())
      dev.deviceDesc = dev.mfg.empty() ? deviceName->second : dev.mfg + " " + deviceName->second;
    else
      dev.deviceDesc = withMaker(dev.mfg, "PCI device " + hex4(r.vendor) + ":" + hex4(r.device));
    unsigned domain = 0, busNo = 0, slot = 0, function = 0;
    // The address reads domain:bus:slot.function in hex, so "0000:00:1f.2" gives "PCI bus 0,
    // device 31, function 2". An address that does not parse leaves the location empty.
    if (std::sscanf(r.address.c_str(), "%x:%x:%x.%x", &domain, &busNo, &slot, &function) == 4)
      dev.location = "PCI bus " + std::to_string(busNo) + ", device " + std::to_string(slot) + ", function " +
                     std::to_string(function);
    dev.service = pciDriver(d);
    // Chip type and video memory are kept only for display adapters; mountDevices writes them
    // below the driver's INFO key.
    if (dev.className == "Display") {
      if (deviceName != names.devices.end()) dev.chipType = deviceName->second;
      dev.videoMemory = videoMemory(d);
    }
    out.push_back(std::move(dev));
  }
}

// Maps USB interface class codes: 0x01 audio, 0x03 HID (boot protocol 1 is a keyboard, 2 a mouse),
// 0x06 still image, 0x07 printer, 0x0B smart card, 0x0E video. Any other class gives nullptr, and
// the device stays in class USB.
const char* usbInterfaceClass(uint32_t cls, uint32_t protocol) {
  switch (cls) {
    case 0x01: return "MEDIA";
    case 0x03: return protocol == 1 ? "Keyboard" : protocol == 2 ? "Mouse" : "HID";
    case 0x06: return "Image";
    case 0x07: return "Printer";
    case 0x0B: return "SmartCardReader";
    case 0x0E: return "Image";
    default: return nullptr;
  }
}

void scanUsb(const LiveRoots& roots, std::vector<LiveDevice>& out) {
  const std::string bus = roots.sys + "/bus/usb/devices";
  std::vector<std::string> devices;
  std::vector<std::pair<uint32_t, uint32_t>> wanted;
  for (const auto& n : listFolder(bus)) {
    // Names holding ":", such as "1-1:1.0", are interfaces of a device. Only device entries such
    // as "1-1" or "usb1" are collected, and wanted stays index-aligned with devices.
    if (n.find(':') != std::string::npos) continue;  // interfaces
    devices.push_back(n);
    wanted.emplace_back(readHex(bus + "/" + n + "/idVendor"), readHex(bus + "/" + n + "/idProduct"));
  }
  if (devices.empty()) return;
  IdsNames names = lookupIds(roots.ids + "/usb.ids", wanted);
  const auto netPaths = classDevicePaths(roots.sys + "/class/net");
  for (size_t i = 0; i < devices.size(); ++i) {
    const std::string d = bus + "/" + devices[i];
    auto [vendor, product] = wanted[i];
    LiveDevice dev;
    dev.enumerator = "USB";
    const std::string id = "VID_" + hex4(vendor) + "&PID_" + hex4(product);
    dev.device = id;
    dev.instance = keyName(devices[i]);
    dev.hardwareIds = {"USB\\" + id + "&REV_" + hex4(readHex(d + "/bcdDevice")), "USB\\" + id};
    dev.className = "USB";
    // Hubs (device class 0x09) stay in class USB. For any other device, the first interface in
    // folder order whose class usbInterfaceClass knows decides the class.
    if (readHex(d + "/bDeviceClass") != 0x09)
      for (const auto& n : listFolder(d))
        if (n.starts_with(devices[i] + ":")) {
          if (const char* c = usbInterfaceClass(readHex(d + "/" + n + "/bInterfaceClass"),
                                                readHex(d + "/" + n + "/bInterfaceProtocol"))) {
            dev.className = c;
            break;
          }
        }
    // A USB device that owns a network interface is filed as Net, whatever its interfaces say.
    if (servesAny(realPath(d), netPaths)) dev.className = "Net";
    auto vendorName = names.vendors.find(vendor);
    auto productName = names.devices.find({vendor, product});
    // The strings the device reports about itself come first; the ids database fills in only what
    // they leave empty.
    dev.mfg = readFirstLine(d + "/manufacturer");
    if (dev.mfg.empty() && vendorName != names.vendors.end()) dev.mfg = vendorName->second;
    dev.deviceDesc = readFirstLine(d + "/product");
    if (dev.deviceDesc.empty())
      dev.deviceDesc = productName != names.devices.end()
                           ? productName->second
                           : withMaker(dev.mfg, "USB device " + hex4(vendor) + ":" + hex4(product));
    dev.location = "USB port " + devices[i];
    dev.service = linkName(d + "/driver");
    out.push_back(std::move(dev));
  }
}

// Accepts whole disks, not partitions: "sda", "vdb" and "xvda" (at least one lower-case letter
// after the prefix), "nvme0n1" (no "p" after the namespace), and "mmcblk0" and "sr0" (digits
// only). "sda1", "nvme0n1p2", "mmcblk0p1" and "loop0" give false.
bool isWholeDisk(const std::string& n) {
  auto digitsFrom = [&](size_t at) {
    return at < n.size() && std::all_of(n.begin() + static_cast<long>(at), n.end(), ::isdigit);
  };
  if ((n.starts_with("sd") || n.starts_with("vd") || n.starts_with("xvd") || n.starts_with("hd")) &&
      std::all_of(n.begin() + (n[0] == 'x' ? 3 : 2), n.end(), ::islower) && n.size() > (n[0] == 'x' ? 3u : 2u))
    return true;
  if (n.starts_with("nvme")) {
    auto p = n.find('n', 4);
    return p != std::string::npos && n.find('p', p) == std::string::npos && digitsFrom(p + 1);
  }
  if (n.starts_with("mmcblk")) return digitsFrom(6);
  if (n.starts_with("sr")) return digitsFrom(2);
  return false;
}

std::string diskKind(const std::string& name) {
  if (name.starts_with("vd")) return "Virtual disk";
  if (name.starts_with("xvd")) return "Xen virtual disk";
  if (name.starts_with("nvme")) return "NVMe disk";
  if (name.starts_with("mmcblk")) return "Memory card";
  return "Disk drive";
}

// A block device's size (its "size" file counts 512-byte sectors) in GB or
// MB, to one decimal.
std::string sizeText(const std::string& sizeFile) {
  // The size is sectors times 512. At 1 GiB or more it is given in GB, below that in MB: 41943040
  // sectors is 21474836480 bytes, which is 20 GB.
  const double bytes = static_cast<double>(std::strtoull(readFirstLine(sizeFile).c_str(), nullptr, 10)) * 512;
  const bool gb = bytes >= 1024.0 * 1024 * 1024;
  return formatDecimal(bytes / (gb ? 1024.0 * 1024 * 1024 : 1024.0 * 1024), 0, 1) + (gb ? " GB" : " MB");
}

void scanBlock(const LiveRoots& roots, std::vector<LiveDevice>& out) {
  const std::string dir = roots.sys + "/class/block";
  for (const auto& n : listFolder(dir)) {
    // A "partition" file marks a partition even when the name looks like a whole disk.
    if (!isWholeDisk(n) || access((dir + "/" + n + "/partition").c_str(), F_OK) == 0) continue;
    const std::string dev = dir + "/" + n + "/device";
    LiveDevice d;
    d.enumerator = "STORAGE";
    d.device = keyName(n);
    d.instance = "0000";
    const bool cd = n.starts_with("sr");
    d.className = cd ? "CDROM" : "DiskDrive";
    d.deviceDesc = cd ? "CD-ROM drive" : "Disk drive";
    std::string vendor = trimAnsi(readFirstLine(dev + "/vendor"));
    std::string model = trimAnsi(readFirstLine(dev + "/model"));
    if (model.empty()) model = trimAnsi(readFirstLine(dev + "/name"));  // memory cards
    if (vendor.starts_with("0x")) vendor.clear();                        // a number, not a name
    // Vendor and model are joined with a blank when both exist; otherwise whichever one exists is
    // used.
    d.friendlyName = vendor.empty() ? model : model.empty() ? vendor : vendor + " " + model;
    // Without a maker's name, the kind and size tell disks apart.
    if (d.friendlyName.empty() && !cd) d.friendlyName = diskKind(n) + " (" + sizeText(dir + "/" + n + "/size") + ")";
    d.mfg = vendor;
    d.hardwareIds = {"STORAGE\\" + d.device};
    d.service = linkName(dev + "/driver");
    out.push_back(std::move(d));
  }
}

// Whether bit `bit` is set in a sysfs capability bitmap ("hex words, most
// significant first").
bool capabilityBit(const std::string& bitmap, unsigned bit) {
  std::vector<unsigned long> words;
  std::istringstream in(bitmap);
  std::string w;
  while (in >> w) words.push_back(std::strtoul(w.c_str(), nullptr, 16));
  const unsigned perWord = sizeof(unsigned long) * 8;
  size_t index = bit / perWord;
  if (index >= words.size()) return false;
  return (words[words.size() - 1 - index] >> (bit % perWord)) & 1;
}

void scanInput(const LiveRoots& roots, std::vector<LiveDevice>& out) {
  const std::string dir = roots.sys + "/class/input";
  for (const auto& n : listFolder(dir)) {
    if (!n.starts_with("input")) continue;
    const std::string base = dir + "/" + n;
    LiveDevice d;
    d.enumerator = "INPUT";
    d.device = keyName(n);
    d.instance = "0000";
    const std::string ev = readFirstLine(base + "/capabilities/ev");
    // Event type 2 together with relative axis 0 makes a mouse. Otherwise event type 1 together
    // with key 30 makes a keyboard, and anything else is HID. The mouse test comes first, so a
    // device that passes both is a mouse.
    if (capabilityBit(ev, 2) && capabilityBit(readFirstLine(base + "/capabilities/rel"), 0)) d.className = "Mouse";
    else if (capabilityBit(ev, 1) && capabilityBit(readFirstLine(base + "/capabilities/key"), 30)) d.className = "Keyboard";
    else d.className = "HID";
    d.deviceDesc = readFirstLine(base + "/name");
    if (d.deviceDesc.empty()) d.deviceDesc = "Input device";
    d.location = readFirstLine(base + "/phys");
    d.hardwareIds = {"INPUT\\" + d.device};
    out.push_back(std::move(d));
  }
}

// Display adapters that are not PCI devices (built into the chip set, or a
// firmware frame buffer), known only by their DRM card.
void scanDrmCards(const LiveRoots& roots, std::vector<LiveDevice>& out) {
  const std::string dir = roots.sys + "/class/drm";
  for (const auto& n : listFolder(dir)) {
    // Entries named "cardN" are the cards; names with "-" are their connectors, which scanMonitors
    // handles.
    if (!n.starts_with("card") || n.find('-') != std::string::npos) continue;
    const std::string device = realPath(dir + "/" + n + "/device");
    // A device folder with a "class" file is a PCI device, which scanPci has already listed.
    if (device.empty() || access((device + "/class").c_str(), F_OK) == 0) continue;  // PCI: listed already
    LiveDevice d;
    d.enumerator = "DRM";
    d.service = linkName(device + "/driver");
    // Without a bound driver, the card name is used for the device key.
    d.device = keyName(d.service.empty() ? n : d.service);
    d.instance = keyName(n);
    d.className = "Display";
    d.deviceDesc = d.service.empty() ? "Display adapter" : d.service + " display adapter";
    d.hardwareIds = {"DRM\\" + d.device};
    out.push_back(std::move(d));
  }
}

void scanMonitors(const LiveRoots& roots, std::vector<LiveDevice>& out) {
  const std::string dir = roots.sys + "/class/drm";
  for (const auto& n : listFolder(dir)) {
    // Only connectors that report "connected" and have an EDID of at least the 128-byte base block
    // are listed.
    if (!n.starts_with("card") || n.find('-') == std::string::npos) continue;
    if (readFirstLine(dir + "/" + n + "/status") != "connected") continue;
    std::string edid;
    if (!readTextFile(dir + "/" + n + "/edid", edid) || edid.size() < 128) continue;
    auto byte = [&](size_t i) { return static_cast<uint8_t>(edid[i]); };
    uint16_t maker = static_cast<uint16_t>(byte(8) << 8 | byte(9));
    // The maker id is bytes 8 and 9, big-endian, holding three 5-bit letters where 1 is 'A':
    // 0x0421 gives "AAA".
    std::string pnp = {static_cast<char>('A' - 1 + ((maker >> 10) & 31)), static_cast<char>('A' - 1 + ((maker >> 5) & 31)),
                       static_cast<char>('A' - 1 + (maker & 31))};
    LiveDevice d;
    d.enumerator = "MONITOR";
    // The product code is bytes 10 and 11, little-endian, written as four hex digits after the
    // maker letters.
    d.device = keyName(pnp + hex4(static_cast<uint32_t>(byte(10) | byte(11) << 8)));
    d.instance = keyName(n);
    d.className = "Monitor";
    d.deviceDesc = "Generic monitor";
    d.friendlyName = edidMonitorName(edid);
    d.mfg = pnp;
    // Keeps the connector part of the name: "card0-HDMI-A-1" gives "HDMI-A-1".
    d.location = n.substr(n.find('-') + 1);
    d.hardwareIds = {"MONITOR\\" + d.device};
    out.push_back(std::move(d));
  }
}

void scanBatteries(const LiveRoots& roots, std::vector<LiveDevice>& out) {
  const std::string dir = roots.sys + "/class/power_supply";
  for (const auto& n : listFolder(dir)) {
    // Power supplies of any other type are skipped.
    if (readFirstLine(dir + "/" + n + "/type") != "Battery") continue;
    LiveDevice d;
    d.enumerator = "BATTERY";
    d.device = keyName(n);
    d.instance = "0000";
    d.className = "Battery";
    d.deviceDesc = "Battery";
    d.friendlyName = trimAnsi(readFirstLine(dir + "/" + n + "/model_name"));
    d.mfg = trimAnsi(readFirstLine(dir + "/" + n + "/manufacturer"));
    d.hardwareIds = {"BATTERY\\" + d.device};
    out.push_back(std::move(d));
  }
}

RegValue text(const char* name, std::string data) { return {name, RegType::Sz, std::move(data), 0, {}}; }

RegValue multiText(const char* name, const std::vector<std::string>& items) {
  RegValue v{name, RegType::MultiSz, {}, 0, {}};
  // Each item ends with a NUL, and one more NUL closes the list: {"A", "B"} gives "A\0B\0\0", and
  // an empty list gives a single NUL.
  for (const auto& i : items) v.data += i + std::string(1, '\0');
  v.data += std::string(1, '\0');
  return v;
}

// A dword carries its number in the integer field, not in the data bytes.
RegValue dword(const char* name, uint32_t value) { return {name, RegType::Dword, {}, value, {}}; }

RegValue qword(const char* name, uint64_t value) {
  RegValue v{name, RegType::Qword, {}, 0, {}};
  // Writes eight bytes, least significant first: 0x0102 gives 02 01 00 00 00 00 00 00.
  for (int i = 0; i < 8; ++i) v.data += static_cast<char>((value >> (8 * i)) & 0xFF);
  return v;
}

std::string kernelRelease() {
  utsname u{};
  // Returns "" when uname fails.
  return uname(&u) == 0 ? u.release : "";
}

// A class key by GUID linking to the class key by name, which holds the
// class's description and its driver keys.
RegKey& mountClass(RegKey& classRoot, const std::string& name, const std::string& description,
                   const std::string& icon, const std::string& guid) {
  // With an empty GUID, as for the network classes, only the key by name is written. A repeated
  // call for the same class writes the same values again and returns the same key.
  if (!guid.empty()) {
    RegKey& byGuid = classRoot.ensureChild(guid);
    byGuid.setValue(text("Class", name));
    byGuid.setValue(text("Link", name));
  }
  RegKey& byName = classRoot.ensureChild(name);
  byName.setValue(text("Class", name));
  byName.setValue(text("Link", name));
  byName.setValue(text("", description));
  if (!icon.empty()) byName.setValue(text("Icon", icon));
  return byName;
}

std::string driverNumber(size_t n) {
  char text[24];
  // Pads to four digits with zeros: 0 gives "0000" and 12 gives "0012".
  std::snprintf(text, sizeof text, "%04zu", n);
  return text;
}

void mountNetworkClasses(const LiveRoots& roots, RegKey& classRoot, bool ipv4) {
  std::string inet6;
  readTextFile(roots.proc + "/net/if_inet6", inet6);
  std::vector<std::string> protocols;
  if (ipv4) protocols.push_back("TCP/IP");
  // IPv6 counts as present when if_inet6 holds anything other than white space. An unreadable file
  // counts as empty.
  if (!trimAnsi(inet6).empty()) protocols.push_back("TCP/IPv6");
  std::string filesystems;
  readTextFile(roots.proc + "/filesystems", filesystems);
  std::set<std::string> fs;
  // Each line is "nodev\tname" or "\tname", so the name follows the last tab. A line without a tab
  // is taken whole, since npos plus one is 0.
  for (std::string_view line : eachLine(filesystems)) fs.insert(trimAnsi(line.substr(line.rfind('\t') + 1)));
  std::vector<std::string> clients;
  if (fs.count("nfs") || fs.count("nfs4")) clients.push_back("NFS client");
  if (fs.count("cifs") || fs.count("smb3")) clients.push_back("SMB client");
  // Listening services come and go between scans; none are listed.
  const std::pair<const char*, std::vector<std::string>*> classes[] = {
      {"NetTrans", &protocols}, {"NetClient", &clients}, {"NetService", nullptr}};
  const char* descriptions[] = {"Network protocols", "Network clients", "Network services"};
  for (size_t c = 0; c < std::size(classes); ++c) {
    RegKey& key = mountClass(classRoot, classes[c].first, descriptions[c], "", "");
    // NetService gets its class key but no driver keys.
    if (!classes[c].second) continue;
    for (size_t i = 0; i < classes[c].second->size(); ++i)
      key.ensureChild(driverNumber(i)).setValue(text("DriverDesc", (*classes[c].second)[i]));
  }
}

}  // namespace

namespace {

// Reads the names of the wanted ids from a database file (mapped, not
// copied); stops once every wanted vendor's block has been passed.
IdsNames parseIds(const std::string& path, const std::set<uint32_t>& vendors,
                  const std::set<std::pair<uint32_t, uint32_t>>& devices) {
  IdsNames names;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return names;
  struct stat st {};
  void* map = MAP_FAILED;
  // The descriptor is closed right after mapping, and the mapping stays valid until munmap. A file
  // that is empty or cannot be examined maps nothing and gives no names.
  if (fstat(fd, &st) == 0 && st.st_size > 0)
    map = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) return names;
  const std::string_view data(static_cast<const char*>(map), static_cast<size_t>(st.st_size));
  // An id is four hex digits at the start of the text; from_chars reads exactly those digits.
  auto isHex4 = [](std::string_view s) {
    return s.size() >= 4 && std::all_of(s.begin(), s.begin() + 4, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
  };
  auto hexOf = [](std::string_view s) {
    uint32_t v = 0;
    std::from_chars(s.data(), s.data() + 4, v, 16);
    return v;
  };
  bool inVendor = false;
  // Counts the wanted vendors not yet met, so reading can stop after the last one's block.
  size_t vendorsLeft = vendors.size();
  uint32_t vendor = 0;
  for (std::string_view line : eachLine(data)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] != '\t') {
      // Vendor lines are "vvvv  Name"; the first other section ends the list.
      if (!isHex4(line) || (inVendor && vendorsLeft == 0)) break;
      vendor = hexOf(line);
      inVendor = vendors.count(vendor) != 0;
      if (!inVendor) continue;
      --vendorsLeft;
      // The vendor name starts after the four digits and two blanks, at offset 6.
      if (line.size() > 6) names.vendors[vendor] = trimAnsi(line.substr(6));
    } else if (inVendor && line.size() > 7 && line[1] != '\t' && isHex4(line.substr(1))) {
      // Device lines are a tab, four hex digits and two blanks, with the name at offset 7. Lines
      // beginning with two tabs are passed over.
      uint32_t device = hexOf(line.substr(1));
      if (devices.count({vendor, device})) names.devices[{vendor, device}] = trimAnsi(line.substr(7));
    }
  }
  munmap(map, static_cast<size_t>(st.st_size));
  return names;
}

}  // namespace

IdsNames lookupIds(const std::string& path, const std::vector<std::pair<uint32_t, uint32_t>>& wanted) {
  // Names found once are kept while the file stays the same, so a scan only
  // reads the database for devices it has not named before.
  struct Cache {
    // Holds one file's cache: the size and modification time the cached names belong to, every
    // pair asked so far, and the names found for them.
    timespec mtime{};
    off_t size = -1;
    std::set<std::pair<uint32_t, uint32_t>> asked;
    IdsNames names;
  };
  static std::mutex mutex;
  static std::map<std::string, Cache> caches;

  IdsNames result;
  struct stat st {};
  // An empty request, or a file that cannot be examined, returns no names without taking the lock.
  if (wanted.empty() || stat(path.c_str(), &st) != 0) return result;
  // The lock covers the whole lookup, so concurrent callers parse and update the cache one at a
  // time.
  std::lock_guard<std::mutex> lock(mutex);
  Cache& cache = caches[path];
  // Any change of size or modification time drops everything cached for the file.
  if (cache.size != st.st_size || cache.mtime.tv_sec != st.st_mtim.tv_sec || cache.mtime.tv_nsec != st.st_mtim.tv_nsec)
    cache = Cache{st.st_mtim, st.st_size, {}, {}};
  std::set<uint32_t> vendors;
  std::set<std::pair<uint32_t, uint32_t>> devices;
  // Only pairs never asked before are searched for. A pair that was asked and not found is not
  // searched for again until the file changes.
  for (const auto& w : wanted)
    if (!cache.asked.count(w)) {
      vendors.insert(w.first);
      if (w.second != kAnyDevice) devices.insert(w);
    }
  if (!vendors.empty()) {
    IdsNames fresh = parseIds(path, vendors, devices);
    // merge keeps the entry already cached when the fresh result has the same key.
    cache.names.vendors.merge(fresh.vendors);
    cache.names.devices.merge(fresh.devices);
    cache.asked.insert(wanted.begin(), wanted.end());
  }
  // The result holds only the names of the wanted pairs, not everything cached.
  for (const auto& [v, d] : wanted) {
    if (auto it = cache.names.vendors.find(v); it != cache.names.vendors.end()) result.vendors.insert(*it);
    if (auto it = cache.names.devices.find({v, d}); it != cache.names.devices.end()) result.devices.insert(*it);
  }
  return result;
}

const char* pciDeviceClass(uint32_t classCode, uint32_t vendor, uint32_t device, uint32_t subsystemDevice) {
  // The class code holds base class, subclass and programming interface bytes; 0x030000 has base
  // 0x03 and subclass 0x00.
  const uint32_t base = classCode >> 16, sub = (classCode >> 8) & 0xFF;
  if (vendor == 0x1AF4 && base == 0xFF) {
    // A virtio device says what it is by its virtio type.
    uint32_t type = device >= 0x1040 ? device - 0x1040 : subsystemDevice;
    switch (type) {
      case 1: return "Net";
      case 2: case 8: return "SCSIAdapter";
      case 3: return "Ports";
      case 16: return "Display";
      case 18: return "HID";
      default: return "System";
    }
  }
  switch (base) {
    // Mass storage subclasses 0x01 (IDE) and 0x06 (SATA) go to hdc; the other subclasses go to
    // SCSIAdapter.
    case 0x01: return sub == 0x01 || sub == 0x06 ? "hdc" : "SCSIAdapter";
    case 0x02: return "Net";
    case 0x03: return "Display";
    case 0x04: return "MEDIA";
    case 0x05: case 0x06: case 0x08: case 0x0B: case 0x11: return "System";
    case 0x07: return sub == 0x03 ? "Modem" : "Ports";
    case 0x09: return sub == 0x00 ? "Keyboard" : sub == 0x02 ? "Mouse" : "HID";
    case 0x0C: return sub == 0x00 ? "1394" : sub == 0x03 ? "USB" : "System";
    case 0x0D: return "Net";
    default: return "Unknown";
  }
}

std::string edidMonitorName(const std::string& edid) {
  // Scans the 18-byte descriptors at 54, 72, 90 and 108. The bound stops at byte 126 even in a
  // longer EDID, and a shorter EDID gets fewer descriptors.
  for (size_t at = 54; at + 18 <= std::min<size_t>(edid.size(), 126); at += 18) {
    // A display-name descriptor is three zero bytes followed by tag 0xFC. Its 13 text bytes start
    // at offset 5 and end at the first newline.
    if (edid[at] != 0 || edid[at + 1] != 0 || edid[at + 2] != 0 || static_cast<uint8_t>(edid[at + 3]) != 0xFC) continue;
    std::string name = edid.substr(at + 5, 13);
    name = name.substr(0, name.find('\n'));
    return trimAnsi(name);
  }
  return {};
}

void mountDevices(RegKey& root, const LiveRoots& roots) {
  std::vector<LiveDevice> devices;
  scanPci(roots, devices);
  scanUsb(roots, devices);
  scanDrmCards(roots, devices);
  scanBlock(roots, devices);
  scanInput(roots, devices);
  scanMonitors(roots, devices);
  scanBatteries(roots, devices);

  RegKey& enumRoot = root.ensureChild("Enum");
  // Class keys live under SYSTEM\CurrentControlSet\Services\Class, beside the driver service keys.
  RegKey& classRoot = root.ensureChild("SYSTEM").ensureChild("CurrentControlSet").ensureChild("Services").ensureChild("Class");
  RegKey& services = root.ensureChild("SYSTEM").ensureChild("CurrentControlSet").ensureChild("Services");
  const std::string release = kernelRelease();
  // Holds the next driver number for each class name, counted across all devices in scan order.
  std::map<std::string, size_t> driversPerClass;

  for (const auto& d : devices) {
    const size_t row = classRow(d.className);
    const std::string guid = classGuid(row);
    // Every device mounts its own class, so GUID and name keys exist exactly for the classes that
    // have devices.
    RegKey& classKey = mountClass(classRoot, kClasses[row].name, kClasses[row].description, kClasses[row].icon, guid);
    // Devices that share enumerator, device and instance share one key, and the later device's
    // values overwrite the earlier ones.
    RegKey& instance = enumRoot.ensureChild(d.enumerator).ensureChild(d.device).ensureChild(d.instance);
    instance.setValue(text("ClassGUID", guid));
    instance.setValue(text("Class", kClasses[row].name));
    instance.setValue(text("DeviceDesc", d.deviceDesc));
    if (!d.friendlyName.empty()) instance.setValue(text("FriendlyName", d.friendlyName));
    if (!d.mfg.empty()) instance.setValue(text("Mfg", d.mfg));
    if (!d.location.empty()) instance.setValue(text("LocationInformation", d.location));
    instance.setValue(multiText("HardwareID", d.hardwareIds));
    // A device without a bound driver gets no Service value, Driver value or driver key.
    if (d.service.empty()) continue;

    instance.setValue(text("Service", d.service));
    // The first display adapter with a driver gets Display\0000, the second Display\0001.
    const std::string number = driverNumber(driversPerClass[kClasses[row].name]++);
    instance.setValue(text("Driver", std::string(kClasses[row].name) + "\\" + number));
    RegKey& driver = classKey.ensureChild(number);
    driver.setValue(text("DriverDesc", d.deviceDesc));
    std::string module = d.service;
    // Module folders use underscores where driver names may use dashes. A module without a version
    // file gets the kernel release instead.
    std::replace(module.begin(), module.end(), '-', '_');
    std::string version = readFirstLine(roots.sys + "/module/" + keyName(module) + "/version");
    driver.setValue(text("DriverVersion", version.empty() ? release : version));
    if (row == classRow("Display")) {
      RegKey& info = driver.ensureChild("INFO");
      if (!d.chipType.empty()) info.setValue(text("ChipType", d.chipType));
      // VideoMemory is written even when it is 0.
      info.setValue(qword("VideoMemory", d.videoMemory));
    }
    RegKey& service = services.ensureChild(keyName(d.service));
    service.setValue(text("DisplayName", d.service));
    service.setValue(dword("Type", 1));  // kernel driver
  }
  // TCP/IP is listed when liveInterfaceAddresses returns any entry.
  mountNetworkClasses(roots, classRoot, !liveInterfaceAddresses().empty());
}

void mountLiveDevices(RegKey& root) { mountDevices(root, LiveRoots{}); }

}  // namespace plat
