/*
 * Gathers the MACHINE section: boot time and uptime from the platform's tick count, the computer
 * and user names, BIOS texts from the registry, lock-key states, the computer kind from the device
 * class key and, behind a switch, the maker's product facts from management queries. GetInfo runs
 * these steps in order inside guarded. WriteSection writes the fields between MACHINE tags in a
 * fixed order. GetWMIInfo runs after readBIOS and ReadUserName, so its BIOS version replaces the
 * registry text and its non-empty user name replaces the earlier one.
 */
#include "collect/ksi_machine.h"

#include <cmath>
#include <vector>

#include "platform/machine_source.h"
#include "platform/registry.h"
#include "platform/system_source.h"
#include "platform/common/text.h"

namespace {

constexpr int kCapital = 0x14;
constexpr int kNumLock = 0x90;
constexpr int kScroll = 0x91;
constexpr size_t kBiosVersionLimit = 255;

}  // namespace

// On any std::exception from the platform the uptime becomes 0 instead of propagating, so the
// field and the return value always agree.
double TMachine::GetUpTime() {
  try {
    // The boot clock is 64-bit: a 32-bit tick count wraps after 49.7 days.
    SystemUpTime = static_cast<double>(ctx_.platform.machine().tickCount()) / 1000.0;
  } catch (const std::exception&) {
    SystemUpTime = 0;
  }
  return SystemUpTime;
}

void TMachine::GetInfo(int wmiSwitch) {
  guarded(ctx_, "TMachine.GetInfo", [&] {
    std::vector<std::string> kinds;
    try {
      const uint64_t ticks = ctx_.platform.machine().tickCount();
      // Ticks are milliseconds; dividing by 1000 and then by 86400 gives days, so 86,400,000 ticks
      // puts LastBoot exactly one day before now.
      LastBoot = ctx_.platform.system().now() - static_cast<double>(ticks) / 1000.0 / 86400.0;
    } catch (const std::exception&) {
      LastBoot = 0;
    }
    // GetUpTime reads the tick count again, so uptime and LastBoot come from two separate reads.
    GetUpTime();

    Name = ReadComputerName(ctx_.platform);
    User = ReadUserName(ctx_.platform);

    readBIOS();

    const plat::KeyboardState keys = ctx_.platform.machine().keyboardState();
    // Bit 0 is the toggle; a toggled key that is also held down (0x81)
    // is still on.
    CapsLock = (keys[kCapital] & 1) != 0;
    NumLock = (keys[kNumLock] & 1) != 0;
    ScrollLock = (keys[kScroll] & 1) != 0;

    CollectClassValues(ctx_, ctx_.state.DeviceClassKey, "Computer", "DriverDesc", kinds);
    // Only the first matching device description is kept; if none is found, Computer is empty.
    Computer = kinds.empty() ? std::string() : kinds.front();

    if (wmiSwitch == 1) GetWMIInfo();
  });
}

void TMachine::readBIOS() {
  // Read-only opens: the BIOS texts are read, never written, so a user
  // without administrator rights gets them too.
  plat::Registry reg(ctx_.platform);
  if (ctx_.state.isNTLike()) {
    // If the key cannot be opened, every BIOS field keeps its earlier value.
    if (!reg.openKeyReadOnly("HARDWARE\\DESCRIPTION\\System")) return;
    if (reg.valueExists("Identifier")) BIOSName = reg.readString("Identifier");
    if (reg.valueExists("SystemBiosVersion")) {
      // Only a raw value of at most 255 bytes is taken (the first string
      // of a multi-string); anything else leaves the text as it was.
      const plat::RegType type = reg.getDataType("SystemBiosVersion");
      const bool raw = type != plat::RegType::Sz && type != plat::RegType::ExpandSz && type != plat::RegType::Dword;
      if (raw && reg.getDataSize("SystemBiosVersion") <= static_cast<int>(kBiosVersionLimit)) {
        std::string bytes = reg.readBinaryData("SystemBiosVersion", kBiosVersionLimit);
        // The text is cut at the first NUL; a value that has no NUL is kept whole.
        BIOSCopyright = bytes.substr(0, bytes.find('\0'));
      }
    }
    if (reg.valueExists("SystemBiosDate")) BIOSDate = reg.readString("SystemBiosDate");
    reg.closeKey();
    return;
  }
  // Non-NT systems keep the BIOS texts under a device enumeration key, and all three are read as
  // plain strings.
  if (!reg.openKeyReadOnly("Enum\\Root\\*PNP0C01\\0000")) return;
  if (reg.valueExists("BIOSName")) BIOSName = reg.readString("BIOSName");
  if (reg.valueExists("BIOSDate")) BIOSDate = reg.readString("BIOSDate");
  if (reg.valueExists("BIOSVersion")) BIOSCopyright = reg.readString("BIOSVersion");
  reg.closeKey();
}

void TMachine::GetWMIInfo() {
  auto query = [&](const char* cls, const char* prop) { return QueryWmiProperty(ctx_.platform, "", cls, prop); };
  Serial = query("Win32_ComputerSystemProduct", "IdentifyingNumber");
  Manufacturer = query("Win32_ComputerSystemProduct", "Vendor");
  Model = query("Win32_ComputerSystemProduct", "Name");
  AssetTag = query("Win32_ComputerSystemProduct", "Version");

  std::string user = query("Win32_ComputerSystem", "UserName");
  size_t slash = user.find('\\');
  // Drops a leading domain part, so DOMAIN\name becomes name; an empty or blank result keeps the
  // User read earlier.
  if (slash != std::string::npos) user = user.substr(slash + 1);
  user = plat::trimAnsi(user);
  if (!user.empty()) User = user;

  BIOSCopyright = query("Win32_BIOS", "BIOSVersion");
  // Falls back to the other property only when the first answers exactly Not Available.
  if (BIOSCopyright == "Not Available") BIOSCopyright = query("Win32_BIOS", "Version");
}

void TMachine::WriteSection(ScanText& list) const {
  // Values are written without names, so their order is the section's layout: moving or adding a
  // line shifts every line after it.
  scantext::appendTag(list, "MACHINE");
  scantext::appendValue(list, Name);
  scantext::appendValue(list, User);
  scantext::appendValue(list, BIOSName);
  scantext::appendValue(list, BIOSCopyright);
  scantext::appendValue(list, BIOSDate);
  scantext::appendValue(list, BIOSExtendedInfo);
  scantext::appendValue(list, plat::formatDateTime("c", LastBoot));
  // Whole seconds, halves to even.
  scantext::appendValue(list, FormatDuration(true, false, false, static_cast<int64_t>(std::nearbyint(SystemUpTime))));
  scantext::appendValue(list, Computer);
  scantext::appendValue(list, Serial);
  scantext::appendValue(list, Manufacturer);
  scantext::appendValue(list, Model);
  scantext::appendValue(list, AssetTag);
  scantext::appendEndTag(list, "MACHINE");
}
