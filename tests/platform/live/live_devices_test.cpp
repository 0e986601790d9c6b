// The live device tree: the ids database reader, the class mapping, EDID
// names, and the tree of this computer against a direct read of /sys.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/common/text.h"
#include "platform/live/live_devices.h"
#include "platform/live/live_network_source.h"
#include "platform/network_source.h"

namespace fs = std::filesystem;

TEST(IdsDatabase, FindsOnlyTheWantedNamesAndStopsAtTheClassList) {
  // Writes a small file in the ids database layout: unindented vendor lines, tab-indented devices,
  // doubly indented subsystems, then a class list starting with C.
  const fs::path path = fs::temp_directory_path() / ("ids_test_" + std::to_string(::getpid()));
  {
    std::ofstream out(path);
    out << "# comment\n"
           "1af4  Red Hat, Inc.\n"
           "\t1041  Virtio 1.0 network device\n"
           "\t\t1af4 1100  QEMU subsystem\n"
           "\t1042  Virtio 1.0 block device\n"
           "8086  Intel Corporation\n"
           "\t100e  82540EM Gigabit Ethernet Controller\n"
           "C 02  Network controller\n"
           "\t00  Ethernet controller\n";
  }
  plat::IdsNames n = plat::lookupIds(path, {{0x1AF4, 0x1041}, {0x8086, 0x1234}, {0x9999, 0x0002}});
  // Removed before any assertion, so an ASSERT that returns early leaves no file behind.
  fs::remove(path);
  // Only wanted vendors that exist are named: 0x8086 appears although its device 0x1234 is absent,
  // and 0x9999 appears nowhere.
  EXPECT_EQ(n.vendors, (std::map<uint32_t, std::string>{{0x1AF4, "Red Hat, Inc."}, {0x8086, "Intel Corporation"}}));
  ASSERT_EQ(n.devices.size(), 1u);
  EXPECT_EQ(n.devices.at({0x1AF4, 0x1041}), "Virtio 1.0 network device");
  // A missing database gives empty results rather than an error.
  EXPECT_TRUE(plat::lookupIds("/nonexistent/ids", {{1, 2}}).vendors.empty());
}

TEST(PciClasses, ClassCodesAndVirtioTypes) {
  struct Case {
    uint32_t cls, vendor, device, subDevice;
    const char* expected;
  };
  // Class codes pack base class, subclass and interface into 24 bits. For vendor 0x1AF4 the device
  // id outranks the class: 0x1041, 0x1042, 0x1050 and 0x1045 map by id, and 0x1000 takes its kind
  // from the sub-device, so even class 0xFF0000 gives Net.
  const Case cases[] = {
      {0x030000, 0x10DE, 0x1, 0, "Display"},   {0x020000, 0x8086, 0x100E, 0, "Net"},
      {0x010601, 0x8086, 0x1, 0, "hdc"},       {0x010802, 0x144D, 0x1, 0, "SCSIAdapter"},
      {0x040300, 0x8086, 0x1, 0, "MEDIA"},     {0x060000, 0x8086, 0x0D57, 0, "System"},
      {0x0C0330, 0x8086, 0x1, 0, "USB"},       {0x0C0010, 0x1106, 0x1, 0, "1394"},
      {0x070300, 0x1, 0x1, 0, "Modem"},        {0xFF0000, 0x1234, 0x1, 0, "Unknown"},
      {0xFFFF00, 0x1AF4, 0x1041, 0, "Net"},    {0xFFFF00, 0x1AF4, 0x1042, 0, "SCSIAdapter"},
      {0xFFFF00, 0x1AF4, 0x1050, 0, "Display"}, {0xFFFF00, 0x1AF4, 0x1045, 0, "System"},
      {0xFF0000, 0x1AF4, 0x1000, 1, "Net"},    {0x020000, 0x1AF4, 0x1000, 1, "Net"},
  };
  for (const auto& c : cases)
    EXPECT_STREQ(plat::pciDeviceClass(c.cls, c.vendor, c.device, c.subDevice), c.expected) << std::hex << c.cls;
}

TEST(Edid, MonitorNameDescriptor) {
  std::string edid(128, '\0');
  // Built with an explicit length because the header holds NUL bytes; the name ends at the
  // newline, is padded with spaces, and sits at offset 72, the second 18-byte descriptor.
  const std::string descriptor = std::string("\0\0\0\xFC\0", 5) + "Wide 24\n     ";
  edid.replace(72, descriptor.size(), descriptor);
  EXPECT_EQ(plat::edidMonitorName(edid), "Wide 24");
  EXPECT_EQ(plat::edidMonitorName(std::string(128, '\0')), "");
}

TEST(LiveDeviceTree, EveryPciDeviceIsAnEnumInstanceWithAClass) {
  if (!fs::exists("/sys/bus/pci/devices")) GTEST_SKIP() << "no PCI bus";
  plat::RegKey root;
  plat::mountLiveDevices(root);
  // Instances sit below Enum, then PCI, then one key per device, then one key per bus address.
  plat::RegKey* pci = root.child("Enum") ? root.child("Enum")->child("PCI") : nullptr;
  size_t expected = 0;
  for (const auto& e : fs::directory_iterator("/sys/bus/pci/devices")) {
    ++expected;
    const std::string address = e.path().filename().string();
    ASSERT_NE(pci, nullptr);
    const plat::RegKey* instance = nullptr;
    for (const auto& device : pci->subkeys)
      if (auto* i = device->child(address)) instance = i;
    ASSERT_NE(instance, nullptr) << address;
    ASSERT_NE(instance->value("Class"), nullptr);
    // The sysfs class file holds the 24-bit code in hex, and shifting it right by 16 leaves the
    // base class.
    const unsigned long cls = std::strtoul(plat::readFirstLine(e.path().string() + "/class").c_str(), nullptr, 16);
    if ((cls >> 16) == 0x02) {
      EXPECT_EQ(instance->value("Class")->data, "Net") << address;
    }
    if ((cls >> 16) == 0x03) {
      EXPECT_EQ(instance->value("Class")->data, "Display") << address;
    }
    EXPECT_FALSE(instance->value("DeviceDesc")->data.empty()) << address;
  }
  size_t found = 0;
  if (pci)
    for (const auto& device : pci->subkeys) found += device->subkeys.size();
  // Equal counts mean the tree holds no instance beyond those sysfs lists.
  EXPECT_EQ(found, expected);
}

TEST(LiveNetwork, AdaptersAreTheUpEthernetInterfaces) {
  if (!fs::exists("/sys/class/net")) GTEST_SKIP() << "no network";
  std::vector<std::string> expected;
  // Expected adapters are the interfaces other than lo that are up and have hardware type 1
  // (Ethernet); sysfs writes their addresses as lowercase colon-separated hex, which the
  // formatting below matches.
  for (const auto& e : fs::directory_iterator("/sys/class/net")) {
    const std::string base = e.path().string() + "/";
    const bool up = std::strtoul(plat::readFirstLine(base + "flags").c_str(), nullptr, 16) & 1;  // IFF_UP
    if (e.path().filename() != "lo" && up && plat::readFirstLine(base + "type") == "1")
      expected.push_back(plat::readFirstLine(base + "address"));
  }
  std::vector<std::string> got;
  for (const auto& a : plat::liveLanaAdapters()) {
    char text[18];
    // Seventeen characters and a NUL fill the buffer exactly.
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", a.mac[0], a.mac[1], a.mac[2], a.mac[3], a.mac[4], a.mac[5]);
    got.push_back(text);
  }
  // Both lists are sorted because neither order is fixed.
  std::sort(expected.begin(), expected.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, expected);
  // No loopback address may be offered.
  for (const auto& ip : plat::liveInterfaceAddresses()) EXPECT_FALSE(ip.starts_with("127.")) << ip;
}
