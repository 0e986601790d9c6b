/*
 * Gathers this computer's machine facts from DMI files under the sysfs root, os-release, the local
 * time zone, uname and the utmpx session records, and writes them as registry keys or
 * management-query rows. The mount functions each write one group of keys into a given root and
 * can be called in any order; each creates the parent keys it needs. addMachineWmiProviders
 * registers query providers that reread the files on every query rather than holding values.
 */
#include "platform/live/live_sysinfo.h"

#include <sys/utsname.h>
#include <utmpx.h>

#include <charconv>
#include <cstring>
#include <mutex>

#include "platform/common/text.h"
#include "platform/live/live_computer_name.h"
#include "platform/live/live_os_source.h"
#include "platform/live/live_wmi.h"
#include "platform/live/os_release.h"
#include "platform/live/time_zone_rules.h"

namespace plat {

namespace {

// Unlike the uninstall writer, this goes through setValue and writes even an empty text.
void setText(RegKey& key, const std::string& name, const std::string& text) {
  RegValue v;
  v.name = name;
  v.type = RegType::Sz;
  v.data = text;
  key.setValue(std::move(v));
}

void setBinary(RegKey& key, const std::string& name, RegType type, const std::string& bytes) {
  RegValue v;
  v.name = name;
  v.type = type;
  v.data = bytes;
  key.setValue(std::move(v));
}

WmiValue textOrNull(const std::optional<std::string>& s) { return s ? WmiValue::of(*s) : WmiValue::null(); }

std::string osReleaseText() {
  std::string text;
  // The copy under /etc wins; with neither file the product name is derived from an empty text.
  if (readTextFile("/etc/os-release", text)) return text;
  if (readTextFile("/usr/lib/os-release", text)) return text;
  return {};
}

// The user of the last local console or display session, "host\user";
// nullopt when nobody is logged on at one.
std::optional<std::string> consoleUser(const std::string& hostnameFile) {
  // setutxent, getutxent and endutxent share one cursor per process, so two concurrent walks would
  // skip or repeat records.
  static std::mutex lock;  // the utmpx walk keeps state in the C library
  std::lock_guard<std::mutex> guard(lock);
  std::optional<std::string> user;
  setutxent();
  while (utmpx* u = getutxent()) {
    if (u->ut_type != USER_PROCESS) continue;
    std::string line(u->ut_line, strnlen(u->ut_line, sizeof u->ut_line));
    // Only terminal lines ("tty…") and X display lines (":0" and the like) count as console
    // sessions; remote pseudo-terminals are skipped.
    if (line.rfind("tty", 0) != 0 && line.rfind(":", 0) != 0) continue;
    std::string name(u->ut_user, strnlen(u->ut_user, sizeof u->ut_user));
    if (!name.empty()) user = name;  // the last session decides
  }
  endutxent();
  if (!user) return std::nullopt;
  auto host = liveComputerName(hostnameFile);
  // Without a known computer name the bare user name is returned.
  return host ? *host + "\\" + *user : *user;
}

}  // namespace

std::optional<std::string> dmiText(const LiveRoots& roots, const std::string& name) {
  std::string text;
  if (!readTextFile(roots.sys + "/class/dmi/id/" + name, text)) return std::nullopt;
  text = trimAnsi(text);
  if (text.empty()) return std::nullopt;
  return text;
}

std::string chassisTypeName(int type) {
  static const char* const names[] = {
      "",  // 0
      "Other", "Unknown", "Desktop", "Low Profile Desktop", "Pizza Box", "Mini Tower", "Tower", "Portable",
      "Laptop", "Notebook", "Hand Held", "Docking Station", "All in One", "Sub Notebook", "Space-saving",
      "Lunch Box", "Main Server Chassis", "Expansion Chassis", "SubChassis", "Bus Expansion Chassis",
      "Peripheral Chassis", "RAID Chassis", "Rack Mount Chassis", "Sealed-case PC", "Multi-system chassis",
      "Compact PCI", "Advanced TCA", "Blade", "Blade Enclosure", "Tablet", "Convertible", "Detachable",
      "IoT Gateway", "Embedded PC", "Mini PC", "Stick PC",
  };
  // Indexes the table directly by the SMBIOS number, e.g. 3 gives "Desktop"; 0, negatives and
  // numbers past the table give "".
  if (type <= 0 || type >= static_cast<int>(std::size(names))) return {};
  return names[type];
}

void mountBiosKeys(RegKey& root, const LiveRoots& roots) {
  const auto vendor = dmiText(roots, "bios_vendor");
  const auto version = dmiText(roots, "bios_version");
  const auto date = dmiText(roots, "bios_date");
  // With no BIOS file at all, neither key is created.
  if (!vendor && !version && !date) return;
  // The key the kind-0 road reads, and the NT key for the others.
  RegKey& enumKey = root.ensureChild("Enum").ensureChild("Root").ensureChild("*PNP0C01").ensureChild("0000");
  if (vendor) setText(enumKey, "BIOSName", *vendor);
  if (date) setText(enumKey, "BIOSDate", *date);
  if (version) setText(enumKey, "BIOSVersion", *version);
  RegKey& system = root.ensureChild("HARDWARE").ensureChild("DESCRIPTION").ensureChild("System");
  if (vendor) setText(system, "Identifier", *vendor);
  // A multi-string value: the version, its own terminator, and the empty string that ends the
  // list.
  if (version) setBinary(system, "SystemBiosVersion", RegType::MultiSz, *version + std::string(2, '\0'));
  if (date) setText(system, "SystemBiosDate", *date);
}

void mountProductKeys(RegKey& root) {
  const std::string product = osProductName(osReleaseText());
  RegKey& microsoft = root.ensureChild("SOFTWARE").ensureChild("Microsoft");
  for (const char* family : {"Windows", "Windows NT"})
    setText(microsoft.ensureChild(family).ensureChild("CurrentVersion"), "ProductName", product);
}

void mountTimeZones(RegKey& root) {
  const LocalZone zone = readLocalZone();
  RegKey& microsoft = root.ensureChild("SOFTWARE").ensureChild("Microsoft");
  for (const char* family : {"Windows", "Windows NT"}) {
    // The zone's id names the key and also serves as its display text.
    RegKey& key = microsoft.ensureChild(family).ensureChild("CurrentVersion").ensureChild("Time Zones").ensureChild(zone.id);
    setBinary(key, "TZI", RegType::Binary, timeZoneRecordBytes(zone.info));
    setText(key, "Std", zone.info.standardName);
    setText(key, "Dlt", zone.info.daylightName);
    setText(key, "Display", zone.id);
  }
}

void mountComputerClass(RegKey& root, const LiveRoots& roots) {
  std::string kind;
  if (auto chassis = dmiText(roots, "chassis_type")) {
    int type = 0;
    // An unparsable chassis text leaves type 0, which names nothing and sends the code to the
    // uname fallback.
    std::from_chars(chassis->data(), chassis->data() + chassis->size(), type);
    kind = chassisTypeName(type);
  }
  if (kind.empty()) {
    utsname u{};
    // e.g. "x86_64 PC" from uname's machine field, or plain "PC" when uname fails.
    kind = uname(&u) == 0 ? std::string(u.machine) + " PC" : "PC";
  }
  RegKey& ccs = root.ensureChild("SYSTEM").ensureChild("CurrentControlSet");
  // The class list of the kind-0 road links each class to its own key.
  RegKey& services = ccs.ensureChild("Services").ensureChild("Class").ensureChild("Computer");
  setText(services, "Class", "Computer");
  setText(services, "Link", "Computer");
  setText(services.ensureChild("0000"), "DriverDesc", kind);
}

void addMachineWmiProviders(ProviderWmi& wmi, const LiveRoots& roots) {
  // Each provider captures `roots` by value so it outlives the caller's copy and rereads the files
  // at every query.
  wmi.add("Win32_ComputerSystemProduct", [roots] {
    const auto serial = dmiText(roots, "product_serial");  // readable by root only
    const auto vendor = dmiText(roots, "sys_vendor");
    const auto name = dmiText(roots, "product_name");
    const auto version = dmiText(roots, "product_version");
    std::vector<WmiRow> rows;
    // No row when none of the four files gives a text; otherwise missing ones appear as nulls.
    if (serial || vendor || name || version)
      rows.push_back({{"IdentifyingNumber", textOrNull(serial)},
                      {"Vendor", textOrNull(vendor)},
                      {"Name", textOrNull(name)},
                      {"Version", textOrNull(version)}});
    return rows;
  });
  wmi.add("Win32_ComputerSystem", [roots] {
    const auto host = liveComputerName(roots.hostnameFile);
    // Always exactly one row, even when both the host and the console user are unknown.
    return std::vector<WmiRow>{{{"Name", textOrNull(host)}, {"UserName", textOrNull(consoleUser(roots.hostnameFile))}}};
  });
  wmi.add("Win32_BIOS", [roots] {
    const auto version = dmiText(roots, "bios_version");
    std::vector<WmiRow> rows;
    if (version || dmiText(roots, "bios_vendor"))
      rows.push_back({{"BIOSVersion", version ? WmiValue::array({WmiValue::of(*version)}) : WmiValue::null()},
                      {"Version", textOrNull(version)},
                      {"Manufacturer", textOrNull(dmiText(roots, "bios_vendor"))},
                      {"ReleaseDate", textOrNull(dmiText(roots, "bios_date"))}});
    return rows;
  });
}

}  // namespace plat
