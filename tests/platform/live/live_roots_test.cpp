// Every live reader reads below the roots it is given, never a fixed /sys,
// /proc or /etc/hostname: each case plays one fact in a small tree and reads
// it through the live platform.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/display_source.h"
#include "platform/drive_source.h"
#include "platform/identity_source.h"
#include "platform/live/live_platform.h"
#include "platform/machine_source.h"
#include "platform/memory_source.h"
#include "platform/network_source.h"
#include "platform/registry.h"
#include "platform/system_source.h"
#include "platform/wmi.h"
#include "support/case_names.h"

namespace fs = std::filesystem;

namespace {

struct RootsCase {
  const char* name;
  // Files below the tree ("sys/...", "proc/...", "hostname"); a path that
  // ends in "/" is a folder.
  std::vector<std::pair<std::string, std::string>> files;
  std::function<void(plat::Platform&)> check;
};

void PrintTo(const RootsCase& c, std::ostream* os) { *os << c.name; }

std::string registryText(plat::Platform& p, const char* key, const char* value) {
  plat::Registry reg(p);
  if (!reg.openKeyReadOnly(key)) return "<no key>";
  return reg.readString(value);
}

const plat::WmiValue* wmiValue(plat::Platform& p, const char* cls, const char* property) {
  static std::vector<plat::WmiRow> rows;
  rows = p.wmi().query(cls);
  return rows.empty() ? nullptr : plat::findProperty(rows.front(), property);
}

// The processor clock that a cpufreq maximum (kHz) gives.
RootsCase clockCase(const char* name, const std::string& khz, std::string mhz) {
  return {name,
          {{"sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", khz + "\n"}},
          [mhz](plat::Platform& p) {
            const auto* speed = wmiValue(p, "Win32_Processor", "MaxClockSpeed");
            ASSERT_NE(speed, nullptr);
            EXPECT_EQ(speed->toText(), mhz);
          }};
}

const RootsCase kCases[] = {
    {"MemoryFromMeminfo",
     {{"proc/meminfo", "MemTotal:  2048 kB\nMemAvailable:  512 kB\n"}},
     [](plat::Platform& p) {
       const auto m = p.memory().globalMemoryStatus();
       EXPECT_EQ(m.totalPhys, 2048u * 1024);
       EXPECT_EQ(m.availPhys, 512u * 1024);
     }},
    {"BiosAndChassisFromDmi",
     {{"sys/class/dmi/id/bios_vendor", "Acme Firmware\n"},
      {"sys/class/dmi/id/bios_version", "1.2.3\n"},
      {"sys/class/dmi/id/chassis_type", "10\n"}},
     [](plat::Platform& p) {
       EXPECT_EQ(registryText(p, "HARDWARE\\DESCRIPTION\\System", "Identifier"), "Acme Firmware");
       EXPECT_EQ(registryText(p, "SYSTEM\\CurrentControlSet\\Services\\Class\\Computer\\0000", "DriverDesc"),
                 "Notebook");
       const auto* maker = wmiValue(p, "Win32_BIOS", "Manufacturer");
       ASSERT_NE(maker, nullptr);
       EXPECT_EQ(maker->toText(), "Acme Firmware");
     }},
    clockCase("ProcessorClockFromCpufreq", "2400000", "2400"),
    // kHz to MHz with halves up, for every value the file may hold: the
    // largest one too, which may not be added to.
    clockCase("ProcessorClockOfTheLargestCpufreqValue", "9223372036854775807", "9223372036854776"),
    clockCase("ProcessorClockBelowAHalfIsRoundedDown", "2400499", "2400"),
    clockCase("ProcessorClockAtAHalfIsRoundedUp", "2400500", "2401"),
    {"KeyboardTogglesFromLeds",
     {{"sys/class/leds/input3::capslock/brightness", "1\n"}, {"sys/class/leds/input3::numlock/brightness", "0\n"}},
     [](plat::Platform& p) {
       const auto keys = p.machine().keyboardState();
       EXPECT_EQ(keys[plat::kCapital], 1);
       EXPECT_EQ(keys[plat::kNumLock], 0);
     }},
    {"DisplayModesFromDrm",
     {{"sys/class/drm/card0-HDMI-A-1/status", "connected\n"},
      {"sys/class/drm/card0-HDMI-A-1/modes", "1920x1080\n1280x720\n"}},
     [](plat::Platform& p) {
       plat::DisplayMode mode;
       ASSERT_TRUE(p.display().enumDisplaySettings(0, mode));
       EXPECT_EQ(std::make_pair(mode.width, mode.height), std::make_pair(1920, 1080));
       ASSERT_TRUE(p.display().enumDisplaySettings(1, mode));
       EXPECT_EQ(std::make_pair(mode.width, mode.height), std::make_pair(1280, 720));
       EXPECT_FALSE(p.display().enumDisplaySettings(2, mode));
     }},
    {"AdaptersFromSysClassNet",
     {{"sys/class/net/eth7/type", "1\n"},
      {"sys/class/net/eth7/flags", "0x1003\n"},
      {"sys/class/net/eth7/address", "02:00:5e:10:20:30\n"},
      {"sys/class/net/eth7/ifindex", "7\n"}},
     [](plat::Platform& p) {
       plat::Ncb list;
       list.command = plat::Ncb::NCBENUM;
       list.buffer.assign(8, 0);
       ASSERT_EQ(p.network().netbios(list), plat::Ncb::NRC_GOODRET);
       ASSERT_EQ(list.buffer[0], 1);
       plat::Ncb status;
       status.command = plat::Ncb::NCBASTAT;
       status.lana = list.buffer[1];
       status.buffer.assign(6, 0);
       ASSERT_EQ(p.network().netbios(status), plat::Ncb::NRC_GOODRET);
       EXPECT_EQ(status.buffer, (std::vector<uint8_t>{0x02, 0x00, 0x5e, 0x10, 0x20, 0x30}));
     }},
    {"DrivesFromMountinfoAndBlockDevices",
     {{"proc/self/mountinfo",
       "28 1 254:0 / / rw - ext4 /dev/vda rw\n"
       "40 28 8:17 / /media/stick rw - vfat /dev/sdb1 rw\n"},
      {"sys/dev/block/8:17/removable", "1\n"},
      {"sys/class/block/sr0/", ""}},
     [](plat::Platform& p) {
       const auto roots = p.drives().logicalDriveStrings();
       ASSERT_TRUE(roots);
       EXPECT_EQ(*roots, (std::vector<std::string>{"C:\\", "D:\\", "E:\\"}));
       EXPECT_EQ(p.drives().mountPoint("D:\\"), "/media/stick");
       EXPECT_EQ(p.drives().driveType("D:\\"), plat::kDriveRemovable);
       EXPECT_EQ(p.drives().driveType("E:\\"), plat::kDriveCdrom);
     }},
    {"LoginUserFromProcSelf",
     {{"proc/self/loginuid", "0\n"}},
     [](plat::Platform& p) { EXPECT_EQ(p.system().networkUserName(), "root"); }},
    {"ComputerNameFromHostnameFile",
     {{"hostname", "qz-roots-host\n"}},
     [](plat::Platform& p) {
       EXPECT_EQ(p.system().computerName(), "qz-roots-host");
       EXPECT_EQ(registryText(p, "SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName", "ComputerName"),
                 "qz-roots-host");
       const auto* name = wmiValue(p, "Win32_ComputerSystem", "Name");
       ASSERT_NE(name, nullptr);
       EXPECT_EQ(name->toText(), "qz-roots-host");
     }},
    {"ComputerNameWithoutAByteOrderMark",
     {{"hostname", "\xEF\xBB\xBFqz-marked-host\n"}},
     [](plat::Platform& p) {
       EXPECT_EQ(p.system().computerName(), "qz-marked-host");
       EXPECT_EQ(p.identity().hostName(), "qz-marked-host");
     }},
};

class LiveRootsTest : public testing::TestWithParam<RootsCase> {
 protected:
  void SetUp() override {
    tree_ = fs::path(testing::TempDir()) / ("qz-roots-" + std::to_string(::getpid()) + "-" + GetParam().name);
    fs::remove_all(tree_);
    for (const auto& [path, text] : GetParam().files) {
      const fs::path at = tree_ / path;
      if (path.back() == '/') {
        fs::create_directories(at);
        continue;
      }
      fs::create_directories(at.parent_path());
      std::ofstream(at) << text;
    }
    fs::create_directories(tree_ / "sys");
    fs::create_directories(tree_ / "proc");
  }
  void TearDown() override { fs::remove_all(tree_); }

  plat::LiveRoots roots() const {
    plat::LiveRoots r;
    r.sys = (tree_ / "sys").string();
    r.proc = (tree_ / "proc").string();
    r.dpkgAdmin = (tree_ / "dpkg").string();
    r.hostnameFile = (tree_ / "hostname").string();
    return r;
  }

  fs::path tree_;
};

TEST_P(LiveRootsTest, ReadsTheFactBelowItsRoots) {
  auto platform = plat::makeLivePlatform(roots());
  GetParam().check(*platform);
}

INSTANTIATE_TEST_SUITE_P(EveryReader, LiveRootsTest, testing::ValuesIn(kCases),
                         testsupport::nameFrom(&RootsCase::name));

}  // namespace
