// The DEVICES, DISPLAY and NETW sections of this computer, against a direct
// read of /sys and of the interface list.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "collect/ksi_devices.h"
#include "collect/ksi_display.h"
#include "collect/ksi_network.h"
#include "collect/local_identity.h"
#include "platform/common/text.h"
#include "support/test_computer.h"

namespace fs = std::filesystem;

namespace {

using testsupport::TestComputer;

// PCI devices whose subtree holds a network interface.
size_t pciNetworkCards() {
  size_t n = 0;
  if (!fs::exists("/sys/class/net")) return 0;
  for (const auto& e : fs::directory_iterator("/sys/class/net")) {
    std::error_code ec;
    const std::string device = fs::canonical(e.path() / "device", ec).string();
    if (!ec && device.find("/pci") != std::string::npos) ++n;
  }
  return n;
}

// The live readers on the small computer of tests/fixtures/sysfs (or a copy
// of it): a discrete display card, USB devices, disks with and without a
// maker's name, input devices, a monitor, a battery.
plat::LiveRoots fixtureRoots(const fs::path& base = testsupport::fixturePath("sysfs")) {
  plat::LiveRoots roots;
  roots.sys = (base / "sys").string();
  roots.proc = (base / "proc").string();
  roots.ids = (base / "ids").string();
  return roots;
}

template <class Collector>
ScanText sectionOf(TestComputer& pc) {
  Collector c(pc.ctx);
  c.GetInfo();
  ScanText text;
  c.WriteSection(text);
  return text;
}

}  // namespace

TEST(SysfsFixture, DevicesSection) {
  TestComputer pc = TestComputer::live(fixtureRoots());
  EXPECT_EQ(sectionOf<TDevices>(pc),
            (ScanText{"<DEVICES>",
                      "Batteries=5B10W13975",
                      "DVD/CD-ROM drives=QEMU QEMU DVD-ROM",
                      // Disks without a maker's name keep apart by kind and size.
                      "Disk drives=ATA Samsung SSD 860",
                      "Disk drives=Virtual disk (20 GB)",
                      "Disk drives=Virtual disk (100 GB)",
                      "Display adapters=Advanced Micro Devices, Inc. [AMD/ATI] Navi 21 [Radeon RX 6800/6800 XT / 6900 XT]",
                      "Display adapters=simple-framebuffer display adapter",
                      "Keyboards=AT Translated Set 2 keyboard",
                      "Monitors=DELL U2720Q",
                      "Mice and other pointing devices=M105 Optical Mouse",
                      "Mice and other pointing devices=ImExPS/2 Generic Explorer Mouse",
                      // Devices the ids database does not name keep their maker's name.
                      "System devices=Intel Corporation PCI device 8086:0D57",
                      "Universal Serial Bus controllers=Intel Corporation Tiger Lake-LP USB 3.2 Gen 2x1 xHCI Host Controller",
                      "Universal Serial Bus controllers=Logitech, Inc. USB device 046D:FFFF",
                      "</DEVICES>"}));
  EXPECT_TRUE(pc.errors.boxes.empty());
}

// Video memory is what the card's driver states, in 64 bits; without a
// figure from the driver it is 0, whatever memory windows the card has.
TEST(SysfsFixture, DisplaySectionWithTheDriversMemoryFigure) {
  const std::string card = "Navi 21 [Radeon RX 6800/6800 XT / 6900 XT]";
  {
    TestComputer pc = TestComputer::live(fixtureRoots());
    EXPECT_EQ(sectionOf<TDisplay>(pc), (ScanText{"<DISPLAY>", "=Advanced Micro Devices, Inc. [AMD/ATI] " + card,
                                                 "=" + card, "=", "=8589934592", "</DISPLAY>"}));
    EXPECT_TRUE(pc.errors.boxes.empty());
  }
  const fs::path copy = fs::path(testing::TempDir()) / ("qz-sysfs-" + std::to_string(::getpid()));
  fs::remove_all(copy);
  fs::copy(testsupport::fixturePath("sysfs"), copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  fs::remove(copy / "sys/bus/pci/devices/0000:00:01.0/mem_info_vram_total");
  TestComputer pc = TestComputer::live(fixtureRoots(copy));
  EXPECT_EQ(sectionOf<TDisplay>(pc).at(4), "=0");
  fs::remove_all(copy);
}

TEST(LiveDevices, SectionListsTheDevicesWithAClassAndIsRepeatable) {
  if (!fs::exists("/sys/bus/pci/devices") || fs::is_empty("/sys/bus/pci/devices")) GTEST_SKIP() << "no PCI bus";
  TestComputer pc = TestComputer::live();
  TDevices devices(pc.ctx);
  devices.GetInfo();
  ScanText first;
  devices.WriteSection(first);
  ASSERT_GT(first.size(), 2u);
  for (size_t i = 1; i + 1 < first.size(); ++i) {
    auto eq = first[i].find('=');
    ASSERT_NE(eq, std::string::npos) << first[i];
    EXPECT_FALSE(plat::trimAnsi(first[i].substr(0, eq)).empty()) << first[i];
  }
  int network = 0;
  for (int i = 0; i < devices.DeviceCount; ++i) {
    TDevice d;
    devices.GetDevice(i, d);
    network += d.DeviceClass == DeviceClassNet;
  }
  EXPECT_GE(static_cast<size_t>(network), pciNetworkCards());

  pc.platform->refresh();
  TDevices again(pc.ctx);
  again.GetInfo();
  ScanText second;
  again.WriteSection(second);
  EXPECT_EQ(first, second);
  EXPECT_TRUE(pc.errors.boxes.empty());
}

TEST(LiveDisplay, FourValuesAndAnAdapterOnlyWhereOneExists) {
  TestComputer pc = TestComputer::live();
  TDisplay display(pc.ctx);
  display.GetInfo();
  ScanText text;
  display.WriteSection(text);
  ASSERT_EQ(text.size(), 6u);
  const std::string memory = text[4].substr(1);
  EXPECT_TRUE(memory == "0" || std::stol(memory) > 0) << memory;
  bool adapter = fs::exists("/sys/class/drm");
  if (fs::exists("/sys/bus/pci/devices"))
    for (const auto& e : fs::directory_iterator("/sys/bus/pci/devices"))
      adapter = adapter || plat::readFirstLine((e.path() / "class").string()).starts_with("0x03");
  if (!adapter) {
    EXPECT_EQ(text[1], "=");
  }
  EXPECT_TRUE(pc.errors.boxes.empty());
}

TEST(LiveNetwork, HardwareAndInterfaceAddresses) {
  if (!fs::exists("/sys/class/net")) GTEST_SKIP() << "no network";
  TestComputer pc = TestComputer::live();
  TNetwork network(pc.ctx);
  network.GetInfo();

  std::vector<std::string> macs;
  for (const auto& e : fs::directory_iterator("/sys/class/net")) {
    const std::string base = e.path().string() + "/";
    const bool up = std::strtoul(plat::readFirstLine(base + "flags").c_str(), nullptr, 16) & IFF_UP;
    if (e.path().filename() != "lo" && up && plat::readFirstLine(base + "type") == "1")
      macs.push_back(plat::upperCase(plat::readFirstLine(base + "address")));
  }
  std::vector<std::string> got = network.MACAddresses;
  std::sort(macs.begin(), macs.end());
  macs.erase(std::unique(macs.begin(), macs.end()), macs.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, macs);

  std::vector<std::string> interfaceAddresses;
  ifaddrs* list = nullptr;
  ASSERT_EQ(getifaddrs(&list), 0);
  for (ifaddrs* a = list; a; a = a->ifa_next)
    if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET && (a->ifa_flags & IFF_UP) && !(a->ifa_flags & IFF_LOOPBACK)) {
      char text[INET_ADDRSTRLEN];
      inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
      interfaceAddresses.push_back(text);
    }
  freeifaddrs(list);
  if (!interfaceAddresses.empty()) {
    EXPECT_EQ(network.IPAddresses, interfaceAddresses);
  }
  EXPECT_GE(network.Adapters.size(), pciNetworkCards());
  EXPECT_TRUE(pc.errors.boxes.empty());
}

// The computer's own addresses are found whichever of its names the scan
// goes by: the running host name, or a configured one that differs from it
// (which no resolver knows).
TEST(LiveNetwork, OwnAddressesWhateverNameIsConfigured) {
  const fs::path dir = fs::temp_directory_path() / ("qz-own-name-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "differs") << "qz-configured-elsewhere-" << ::getpid() << "\n";
  std::ofstream(dir / "marked") << "\xEF\xBB\xBFqz-configured-marked-" << ::getpid() << "\n";

  auto addressesWith = [&](const std::string& hostnameFile) {
    plat::LiveRoots roots;
    roots.hostnameFile = hostnameFile;
    TestComputer pc = TestComputer::live(roots);
    TNetwork network(pc.ctx);
    network.GetInfo();
    EXPECT_TRUE(pc.errors.boxes.empty());
    const std::string first = ReadIPAddress(*pc.platform, "");
    EXPECT_EQ(first, network.IPAddresses.empty() ? "" : network.IPAddresses.front()) << hostnameFile;
    return network.IPAddresses;
  };
  const std::vector<std::string> running = addressesWith((dir / "missing").string());
  if (running.empty()) GTEST_SKIP() << "this computer's running host name has no address";
  EXPECT_EQ(addressesWith((dir / "differs").string()), running);
  EXPECT_EQ(addressesWith((dir / "marked").string()), running);
  fs::remove_all(dir);
}
