// The device list: the enumeration walk in both registry layouts, the
// class table, the section's dedupe and the field readers.
#include <gtest/gtest.h>

#include "collect/ksi_devices.h"
#include "collect/ksi_display.h"
#include "collect/ksi_network.h"
#include "device_fixture.h"
#include "platform/common/text.h"
#include "support/case_names.h"

using namespace devicefixture;

namespace {

// Class GUIDs shared by the class keys under the class root and the devices' ClassGUID values. A
// device reaches its class description only through this text.
const char* const kDisplayGuid = "{11111111-0000-0000-0000-000000000003}";
const char* const kNetGuid = "{11111111-0000-0000-0000-000000000021}";
const char* const kMouseGuid = "{11111111-0000-0000-0000-000000000016}";
const char* const kUsbGuid = "{11111111-0000-0000-0000-000000000034}";
const char* const kSystemGuid = "{11111111-0000-0000-0000-000000000032}";

// One compact computer whose device tree stands at the roots of `kind`.
json compactRegistry(int kind) {
  // e and c are the enumeration and class roots of the given kind, so one tree lies under either
  // layout's paths and one test body serves both layouts.
  const std::string e = enumRoot(kind), c = classRoot(kind);
  json r = json::object();
  // Class keys: the display key links (9x) to a key holding another description.
  r[c + "\\" + kDisplayGuid] = {{"values", {{"Class", "Display"}, {"", "NT display"}, {"Link", "DisplayLinked"}, {"Icon", "-1"}}}};
  // The driver subkey that the display device's Driver value points at. GetDevice(0) must read
  // DriverVersion 5.1 from here.
  r[c + "\\" + kDisplayGuid + "\\0000"] = {{"values", {{"DriverVersion", "5.1"}, {"DriverDate", "1-2-2003"}}}};
  // The key the display class links to. Kind 0 writes its "Display adapters" text, while NT keeps
  // the GUID key's own "NT display".
  r[c + "\\DisplayLinked"] = {{"values", {{"", "Display adapters"}, {"Icon", "-7"}}}};
  // Net, USB and System link to their own GUID key, so following the link on kind 0 gives the same
  // description that NT reads directly.
  r[c + "\\" + kNetGuid] = {{"values", {{"Class", "Net"}, {"", "Network adapters"}, {"Link", kNetGuid}}}};
  // Mouse has a class name but no description, and its device has none either, so both sections
  // show "Mouse=" with the class name on the left.
  r[c + "\\" + kMouseGuid] = {{"values", {{"Class", "Mouse"}, {"Link", kMouseGuid}}}};
  r[c + "\\" + kUsbGuid] = {{"values", {{"Class", "USB"}, {"", "USB controllers"}, {"Link", kUsbGuid}}}};
  r[c + "\\" + kSystemGuid] = {{"values", {{"Class", "System"}, {"", "System devices"}, {"Link", kSystemGuid}}}};

  // A FriendlyName of blanks only loses to DeviceDesc in the section, which writes "Vision 3D".
  // The Driver text doubles the backslash before its subkey.
  addDevice(r, e, "PCI\\VEN_10DE\\00",
            {{"ClassGUID", plat::lowerCase(kDisplayGuid)}, {"FriendlyName", "   "}, {"DeviceDesc", "Vision 3D"},
             {"Service", "vis3d"}, {"Driver", std::string(kDisplayGuid) + "\\\\0000"}});
  addDevice(r, e, "PCI\\VEN_8086\\00",
            {{"ClassGUID", kNetGuid}, {"FriendlyName", "Fast NIC"}, {"LocationInformation", "PCI bus 0, device 3, function 0"}});
  // With the trailing false, this instance appears only in the kind-0 section. The NT expectation,
  // where instances need Control, leaves "Second NIC" out.
  addDevice(r, e, "PCI\\VEN_8086\\01", {{"ClassGUID", kNetGuid}, {"FriendlyName", "Second NIC"}}, false);
  // Under the "Network" enumerator. The NT section lists "NetTrans=Protocol X", and the kind-0
  // walk skips it.
  addDevice(r, e, "Network\\MS_TCPIP\\0000", {{"Class", "NetTrans"}, {"DeviceDesc", "Protocol X"}});
  addDevice(r, e, "ROOT\\PRINTER\\0000", {{"Class", "Printer"}, {"DeviceDesc", "Laser"}});
  // Neither a device without a class nor one whose class is only blanks and tabs reaches either
  // section. The kind-0 list counts 8 devices without them.
  addDevice(r, e, "ROOT\\NOCLASS\\0000", {{"DeviceDesc", "Classless"}});
  addDevice(r, e, "ROOT\\BLANK\\0000", {{"Class", " \t "}, {"DeviceDesc", "Blank class"}});
  // No class text and no description: its class comes from the GUID's class key alone.
  addDevice(r, e, "ROOT\\MOUSE\\0000", {{"ClassGUID", kMouseGuid}});
  // Two hubs whose lines differ only by case. The section writes the first, "USB hub", once.
  addDevice(r, e, "USB\\HUB\\0000", {{"ClassGUID", kUsbGuid}, {"DeviceDesc", "USB hub"}});
  addDevice(r, e, "USB\\HUB\\0001", {{"ClassGUID", kUsbGuid}, {"DeviceDesc", "USB HUB"}});
  // Timer's line "System devices=Timer" equals the seed's "SYSTEM DEVICES=timer" without case. So
  // it is dropped, and no "System devices" line appears in either layout.
  addDevice(r, e, "ROOT\\TIMER\\0000", {{"ClassGUID", kSystemGuid}, {"FriendlyName", "Timer"}});
  return r;
}

// Takes the seed by value, lets WriteSection append the DEVICES section after it, and returns the
// copy. The default seed is empty, so the result then holds only that section.
ScanText section(TDevices& devices, ScanText seed = {}) {
  devices.WriteSection(seed);
  return seed;
}

// An earlier section whose value line the DEVICES section checks its own lines against.
const ScanText kSeed = {"<OTHER>", "SYSTEM DEVICES=timer", "</OTHER>"};

}  // namespace

// One registry layout: its kind and the lines expected after the seed.
struct WalkCase {
  const char* what;
  int kind;
  ScanText lines;  // the DEVICES section after the seed
};

// Lets gtest name the case by its label when a check fails.
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.what; }

class DeviceWalk : public testing::TestWithParam<WalkCase> {};

// Builds the compact tree for the case's kind and walks it with GetInfo. It then expects the seed
// unchanged, followed by exactly the case's DEVICES lines, and no error box.
TEST_P(DeviceWalk, CompactComputerGivesItsSection) {
  TestComputer pc(deviceComputer(compactRegistry(GetParam().kind)), GetParam().kind);
  TDevices devices(pc.ctx);
  devices.GetInfo();
  ScanText expected = kSeed;
  expected.insert(expected.end(), GetParam().lines.begin(), GetParam().lines.end());
  EXPECT_EQ(section(devices, kSeed), expected);
  EXPECT_TRUE(pc.errors.boxes.empty());

  // The doubled backslash of the driver text still finds the driver key.
  TDevice display;
  devices.GetDevice(0, display);
  // 3 is the number the class table gives "Display", as NamesGiveTheirNumbers checks.
  EXPECT_EQ(display.DeviceClass, 3);
  EXPECT_EQ(display.DriverVersion, "5.1");
  EXPECT_EQ(display.ClassGUID, kDisplayGuid);
}

// Both layouts lack Timer and "USB HUB": the first matches the seed, and the second repeats a line
// but for case. Lines follow class name order, so NetTrans comes after Net on NT.
INSTANTIATE_TEST_SUITE_P(
    BothLayouts, DeviceWalk,
    testing::Values(
        // NT: instances need "Control"; "Network" is walked; no link is followed.
        WalkCase{"NT",
                 5,
                 {"<DEVICES>", "NT display=Vision 3D", "Mouse=", "Network adapters=Fast NIC", "NetTrans=Protocol X",
                  "Printer=Laser", "USB controllers=USB hub", "</DEVICES>"}},
        // Kind 0: no "Control" needed, "Network" skipped, the class link followed.
        WalkCase{"kind 0",
                 0,
                 {"<DEVICES>", "Display adapters=Vision 3D", "Mouse=", "Network adapters=Fast NIC",
                  "Network adapters=Second NIC", "Printer=Laser", "USB controllers=USB hub", "</DEVICES>"}}),
    testsupport::nameFrom(&WalkCase::what));

// Only list lines are indexed for the look-up unless a device line itself
// begins with "=": then the value lines before count too.
TEST(DeviceSection, ALineEqualToAnEarlierValueLineIsLeftOut) {
  json r = json::object();
  const std::string guid = "{11111111-0000-0000-0000-000000000099}";
  // A class whose linked key gives the description "=odd". Each device line then begins with "=",
  // and the look-up also indexes the seed's value lines.
  r[std::string(k9xClass) + "\\" + guid] = {{"values", {{"Class", "Odd"}, {"Link", "Odd"}}}};
  r[std::string(k9xClass) + "\\Odd"] = {{"values", {{"", "=odd"}}}};
  addDevice(r, k9xEnum, "ROOT\\ODD\\0000", {{"ClassGUID", guid}, {"DeviceDesc", "x"}});
  addDevice(r, k9xEnum, "ROOT\\ODD\\0001", {{"ClassGUID", guid}, {"DeviceDesc", "y"}});
  TestComputer pc(deviceComputer(r), 0);
  TDevices devices(pc.ctx);
  devices.GetInfo();
  // "=ODD=X" is a value line of the seed. It matches the device line "=odd=x" without case, so
  // that line is left out while "=odd=y" is written.
  const ScanText seed = {"<OTHER>", "=ODD=X", "</OTHER>"};
  ScanText expected = seed;
  for (const char* line : {"<DEVICES>", "=odd=y", "</DEVICES>"}) expected.push_back(line);
  EXPECT_EQ(section(devices, seed), expected);
}

TEST(DeviceWalk, UpperCaseNetworkEnumeratorIsWalkedOn9x) {
  json r;
  // Kind 0 skips the "Network" enumerator, yet this upper-case "NETWORK" one is walked, so that
  // skip compares names with case.
  addDevice(r, k9xEnum, "NETWORK\\MS_TCPIP\\0000", {{"Class", "NetTrans"}, {"DeviceDesc", "Protocol X"}}, false);
  TestComputer pc(deviceComputer(r), 0);
  TDevices devices(pc.ctx);
  devices.GetInfo();
  EXPECT_EQ(section(devices), (ScanText{"<DEVICES>", "NetTrans=Protocol X", "</DEVICES>"}));
}

TEST(DeviceWalk, NoEnumRootGivesAnEmptySection) {
  TestComputer pc(deviceComputer(json::object()), 5);
  TDevices devices(pc.ctx);
  devices.GetInfo();
  // A missing enumeration root is no error: zero devices and a section of just its two tags.
  EXPECT_EQ(devices.DeviceCount, 0);
  EXPECT_EQ(section(devices), (ScanText{"<DEVICES>", "</DEVICES>"}));
}

TEST(DeviceWalk, ReadOnlyClassKeysStillGiveTheirData) {
  json r = compactRegistry(5);
  // Marks every key under the NT class root and every Services key as refusing write access. The
  // display's class description and driver version must still be read.
  for (auto& [path, key] : r.items())
    if (path.starts_with(kNTClass) || path.find("Services") != std::string::npos) key["writable"] = false;
  TestComputer pc(deviceComputer(r), 5);
  TDevices devices(pc.ctx);
  devices.GetInfo();
  TDevice display;
  devices.GetDevice(0, display);
  EXPECT_EQ(display.ClassDesc, "NT display");
  EXPECT_EQ(display.DriverVersion, "5.1");
}

TEST(DeviceClass, NamesGiveTheirNumbers) {
  // Matching ignores case and accepts a class description as well as a name. Unknown names and the
  // empty name fall to 24, as do Processor, PrintQueue and MO, while Printer gets 27.
  const std::pair<const char*, int> cases[] = {
      {"Display", 3},   {"DISPLAY", 3},    {"display adapters", 3}, {"Net", 21},       {"NetTrans", 21},
      {"NetClient", 21}, {"Processor", 24}, {"Unknown", 24},         {"", 24},          {"MediumChanger", 14},
      {"Media", 30},    {"USBDevice", 34}, {"1394", 10},            {"hdc", 9},        {"PrintQueue", 24},
      {"Printer", 27},  {"MO", 24},
  };
  // The name is streamed with a failure so the failing row is known.
  for (const auto& [name, number] : cases) EXPECT_EQ(TDevices::GetDeviceClass(name), number) << name;
}

TEST(DeviceSort, ByClassNameWithoutCaseKeepingWalkOrderOfEqualNames) {
  // Enough devices that an unstable sort would mix the equal names.
  json r;
  ScanText expected{"<DEVICES>", "battery=b", "Display=d"};
  // Forty net devices named 00 to 39 cycle through three spellings of net. They are expected in
  // that walk order within the one class.
  for (int i = 0; i < 40; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%02d", i);
    const char* cls = i % 3 == 0 ? "net" : i % 3 == 1 ? "NET" : "Net";
    addDevice(r, k9xEnum, std::string("A\\N") + name + "\\0000", {{"Class", cls}, {"DeviceDesc", name}}, false);
    expected.push_back(std::string(cls) + "=" + name);
  }
  // Display and battery are added after the nets but expected before them, because battery,
  // Display and net sort without case.
  addDevice(r, k9xEnum, "B\\DISPLAY\\0000", {{"Class", "Display"}, {"DeviceDesc", "d"}}, false);
  addDevice(r, k9xEnum, "C\\BATTERY\\0000", {{"Class", "battery"}, {"DeviceDesc", "b"}}, false);
  // Lines equal but for case are written once: "net=00", "NET=01" ... all differ by name.
  expected.push_back("</DEVICES>");
  TestComputer pc(deviceComputer(r), 0);
  TDevices devices(pc.ctx);
  devices.GetInfo();
  EXPECT_EQ(section(devices), expected);
}

TEST(DeviceFields, HardwareIdAndServiceValuesOfEveryType) {
  // Service keys: PCI names the enumerator of every device here. The others are the devices' own
  // services, one per display-name type.
  const std::string svc = "SYSTEM\\CurrentControlSet\\Services\\";
  json r;
  r[svc + "PCI"] = {{"values", {{"DisplayName", "PCI bus"}, {"Group", "Boot Bus"}, {"Type", 1}}}};
  r[svc + "drvsz"] = {{"values", {{"DisplayName", "Driver text"}, {"Type", 2}}}};
  r[svc + "drvdword"] = {{"values", {{"DisplayName", 7}, {"Type", 3}}}};
  r[svc + "drvmulti"] = {{"values", {{"DisplayName", {{"type", "multi_sz"}, {"data", {"Dri", "ver"}}}}, {"Type", 4}}}};
  const std::string big(300, 'x');
  // Only the hex multi_sz and the plain string give an ID. The 300-character multi_sz and the
  // dword both give an empty one without an error box.
  const std::pair<json, std::string> hardwareIds[] = {
      {{{"type", "multi_sz"}, {"hex", "41 00 42 00 00 43"}}, "AB"},
      {"PCI\\VEN_1", "PCI\\VEN_1"},
      {{{"type", "multi_sz"}, {"data", big}}, ""},
      {{{"type", "dword"}, {"data", 5}}, ""},
  };
  // Device i uses service i: a text, a number and a multi_sz display name, then a service with no
  // key.
  const char* services[] = {"drvsz", "drvdword", "drvmulti", "none"};
  for (size_t i = 0; i < std::size(hardwareIds); ++i)
    addDevice(r, k9xEnum, "PCI\\DEV" + std::to_string(i) + "\\0000",
              {{"Class", "System"}, {"HardwareID", hardwareIds[i].first}, {"Service", services[i]}}, false);
  TestComputer pc(deviceComputer(r), 0);
  TDevices devices(pc.ctx);
  devices.GetInfo();
  // ASSERT, so reading d[0] to d[3] below never runs past the list.
  ASSERT_EQ(devices.DeviceCount, 4);
  TDevice d[4];
  for (int i = 0; i < 4; ++i) devices.GetDevice(i, d[i]);
  for (size_t i = 0; i < std::size(hardwareIds); ++i) EXPECT_EQ(d[i].HardwareID, hardwareIds[i].second) << i;
  // With no location, the enumerator's service names it.
  EXPECT_EQ(d[0].Location, "PCI bus");
  EXPECT_EQ(d[0].ServiceName, "Driver text");
  EXPECT_EQ(d[0].ServiceType, 2);
  // A number as display name: the name is empty and the type stays as it was.
  EXPECT_EQ(d[1].ServiceName, "");
  EXPECT_EQ(d[1].ServiceType, 1);
  // The group is cleared here, while d[3], whose service key is missing, keeps the enumerator's
  // "Boot Bus".
  EXPECT_EQ(d[1].ServiceGroup, "");
  // A multi_sz display name gives its strings joined with nothing between them.
  EXPECT_EQ(d[2].ServiceName, "Driver");
  EXPECT_EQ(d[2].ServiceType, 4);
  EXPECT_EQ(d[3].ServiceGroup, "Boot Bus");
  // RegKey is the instance's path starting at the enumeration root.
  EXPECT_EQ(d[0].RegKey, "Enum\\PCI\\DEV0\\0000");
  // The dword hardware ID and the dword display name cost their fields but raise no box.
  EXPECT_TRUE(pc.errors.boxes.empty());
}

TEST(DeviceFields, GetDeviceOutsideTheListLeavesTheRecord) {
  TestComputer pc(deviceComputer(compactRegistry(0)), 0);
  TDevices devices(pc.ctx);
  devices.GetInfo();
  TDevice d;
  d.FriendlyName = "mine";
  // -1 and DeviceCount both fall outside 0 to DeviceCount-1. Each call leaves the record as it
  // was.
  devices.GetDevice(-1, d);
  devices.GetDevice(devices.DeviceCount, d);
  EXPECT_EQ(d.FriendlyName, "mine");
}

TEST(DeviceFaults, OneWrongTypedValueCostsOnlyItsField) {
  json r = compactRegistry(0);
  // A binary FriendlyName is a wrong type. The device falls back to DeviceDesc, and one box names
  // the value.
  r["Enum\\PCI\\VEN_8086\\00"]["values"]["FriendlyName"] = {{"type", "binary"}, {"hex", "41 42"}};
  r["Enum\\PCI\\VEN_8086\\00"]["values"]["DeviceDesc"] = "NIC by description";
  TestComputer pc(deviceComputer(r), 0);
  TDevices devices(pc.ctx);
  devices.GetInfo();
  ScanText text = section(devices);
  EXPECT_NE(std::find(text.begin(), text.end(), "Network adapters=NIC by description"), text.end());
  // The other devices are still written.
  EXPECT_NE(std::find(text.begin(), text.end(), "Display adapters=Vision 3D"), text.end());
  ASSERT_EQ(pc.errors.boxes.size(), 1u);
  EXPECT_EQ(pc.errors.boxes[0].caption, "TDevices.GetInfo");
  EXPECT_EQ(pc.errors.boxes[0].text, "Invalid data type for 'FriendlyName'");

  // A private list says nothing.
  pc.errors.boxes.clear();
  TDevices quiet(pc.ctx);
  // With ReportSkippedValues false, the same bad value is skipped the same way but shows no box.
  quiet.ReportSkippedValues = false;
  quiet.GetInfo();
  EXPECT_EQ(quiet.DeviceCount, devices.DeviceCount);
  EXPECT_TRUE(pc.errors.boxes.empty());
}

TEST(DeviceFaults, FailingQueriesAndClassValuesCountAsMissing) {
  json r = compactRegistry(5);
  // A dword Class in the Net class key counts as missing. The device's own Class "Net" and its
  // GUID still give "Network adapters=Fast NIC".
  r[std::string(kNTClass) + "\\" + kNetGuid]["values"]["Class"] = {{"type", "dword"}, {"data", 1}};
  r[std::string(kNTEnum) + "\\PCI\\VEN_8086\\00"]["values"]["Class"] = "Net";
  // A failing read leaves DeviceDesc empty, so the printer's line has no value.
  r[std::string(kNTEnum) + "\\ROOT\\PRINTER\\0000"]["values"]["DeviceDesc"] = {{"fail", "Failed to get data for 'DeviceDesc'"}};
  TestComputer pc(deviceComputer(r), 5);
  TDevices devices(pc.ctx);
  devices.GetInfo();
  ScanText text = section(devices);
  EXPECT_NE(std::find(text.begin(), text.end(), "Network adapters=Fast NIC"), text.end());
  EXPECT_NE(std::find(text.begin(), text.end(), "Printer="), text.end());
  // Together the two faults show a single box.
  EXPECT_EQ(pc.errors.boxes.size(), 1u);
}

TEST(DeviceFaults, WrongTypedValueKeepsTheSectionDisplayAndAdaptersWithOneBox) {
  json r = compactRegistry(0);
  // A wrong-typed Mfg on one NIC. The three collectors then run over the same computer.
  r["Enum\\PCI\\VEN_8086\\00"]["values"]["Mfg"] = {{"type", "dword"}, {"data", 1}};
  TestComputer pc(deviceComputer(r), 0);
  TDevices devices(pc.ctx);
  TDisplay display(pc.ctx);
  TNetwork network(pc.ctx);
  devices.GetInfo();
  display.GetInfo();
  network.GetInfo();
  // All eight classed kind-0 devices survive the bad value.
  EXPECT_EQ(devices.DeviceCount, 8);
  EXPECT_EQ(display.Adapter, "   ");  // its friendly name, blanks and all
  // Both NICs appear by friendly name, in walk order.
  EXPECT_EQ(network.Adapters, (std::vector<std::string>{"Fast NIC", "Second NIC"}));
  ASSERT_EQ(pc.errors.boxes.size(), 1u);
  EXPECT_EQ(pc.errors.boxes[0].text, "Invalid data type for 'Mfg'");
}
