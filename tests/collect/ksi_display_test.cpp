// The display collector: which registry road each Windows kind takes, the
// value types each reader accepts, and the screen values.
#include <gtest/gtest.h>

#include "collect/ksi_display.h"
#include "device_fixture.h"

using namespace devicefixture;

namespace {

// The NT road: the display device's Service value vis3d names this Services key, whose Device0
// holds the HardwareInformation values.
const char* const kNTDevice0 = "SYSTEM\\CurrentControlSet\\Services\\vis3d\\Device0";
// The 9x road's INFO key under the Display class.
const char* const k9xInfo = "System\\CurrentControlSet\\Services\\Class\\Display\\0000\\INFO";
// The key that holds the video BIOS version and date.
const char* const kBios = "HARDWARE\\DESCRIPTION\\System";

// A display adapter in the layout of `kind`, with different texts on the NT
// and 9x roads.
json displayRegistry(int kind) {
  // The two roads carry different chip, DAC and memory values, so the section shows which road a
  // kind read. The adapter name "Vision 3D" is the same on both.
  json r;
  addDevice(r, enumRoot(kind), "PCI\\VEN_10DE\\00", {{"Class", "Display"}, {"DeviceDesc", "Vision 3D"}, {"Service", "vis3d"}});
  r[kNTDevice0] = {{"values",
                    {{"HardwareInformation.DacType", {{"type", "binary"}, {"hex", "38 00 20 00 62 00 69 00 74 00 00 00"}}},
                     {"HardwareInformation.ChipType", {{"type", "binary"}, {"data", "NT chip"}}},
                     {"HardwareInformation.MemorySize", {{"type", "binary"}, {"hex", "00 00 00 02"}}}}}};
  r[k9xInfo] = {{"values", {{"DacType", "9x DAC"}, {"ChipType", "9x chip"}, {"VideoMemory", 4194304}}}};
  return r;
}

// Writes the display's section into a fresh text.
ScanText section(const TDisplay& d) {
  ScanText t;
  d.WriteSection(t);
  return t;
}

}  // namespace

TEST(DisplayRoads, EachKindReadsItsRoad) {
  // Line order: adapter, chip set, DAC, memory.
  const ScanText nt{"<DISPLAY>", "=Vision 3D", "=NT chip", "=8 bit", "=33554432", "</DISPLAY>"};
  const ScanText w9x{"<DISPLAY>", "=Vision 3D", "=9x chip", "=9x DAC", "=4194304", "</DISPLAY>"};
  // Kinds 5, 7 and 9 take the NT road, and 0, 1 and 8 take the 9x road.
  const std::pair<int, const ScanText*> cases[] = {{5, &nt}, {7, &nt}, {9, &nt}, {0, &w9x}, {1, &w9x}, {8, &w9x}};
  for (const auto& [kind, expected] : cases) {
    TestComputer pc(deviceComputer(displayRegistry(kind)), kind);
    TDisplay display(pc.ctx);
    display.GetInfo();
    EXPECT_EQ(section(display), *expected) << "kind " << kind;
    EXPECT_TRUE(pc.errors.boxes.empty()) << "kind " << kind;
  }
}

// The 9x road's size is a count of bytes, so a 32-bit value is unsigned
// (the live computer's eight-byte value: the sysfs fixture test).
TEST(DisplayRoads, VideoMemoryOfThreeGigabytesIsNotNegative) {
  json r = displayRegistry(0);
  // 3221225472 is 3 × 2^30, above the 2147483647 that a signed 32-bit value holds. Read as signed,
  // it would turn negative.
  r[k9xInfo]["values"]["VideoMemory"] = {{"type", "dword"}, {"data", 3221225472}};
  TestComputer pc(deviceComputer(r), 0);
  TDisplay display(pc.ctx);
  display.GetInfo();
  EXPECT_EQ(section(display).at(4), "=3221225472");
}

TEST(DisplayRoads, NoDisplayDeviceOnNTGivesEmptyValues) {
  json r = displayRegistry(5);
  // Removes the display device and its Control key, so neither a device nor a service name leads
  // to Device0.
  r.erase(std::string(kNTEnum) + "\\PCI\\VEN_10DE\\00");
  r.erase(std::string(kNTEnum) + "\\PCI\\VEN_10DE\\00\\Control");
  // A key that an empty service name might reach.
  r["SYSTEM\\CurrentControlSet\\Services\\Device0"] = {{"values", {{"HardwareInformation.ChipType", {{"type", "binary"}, {"data", "stray"}}}}}};
  TestComputer pc(deviceComputer(r), 5);
  TDisplay display(pc.ctx);
  display.GetInfo();
  // The chip set stays empty, so the stray key was not read. Memory is written as 0.
  EXPECT_EQ(section(display), (ScanText{"<DISPLAY>", "=", "=", "=", "=0", "</DISPLAY>"}));
}

TEST(DisplayValues, NTValueTypes) {
  struct Case {
    const char* name;
    json value;
    std::string dac, chip;
    int64_t memory;
  };
  // NT reader rules: ChipType only as binary, and MemorySize only as binary. A two-byte value
  // gives 0x1234, while an eight-byte one and a dword give 0. A multi_sz DAC is joined into "AB".
  // None of them shows a box.
  const Case cases[] = {
      {"HardwareInformation.ChipType", "text", "", "", 0},
      {"HardwareInformation.MemorySize", {{"type", "dword"}, {"data", 64}}, "", "", 0},
      {"HardwareInformation.MemorySize", {{"type", "binary"}, {"hex", "00 00 00 02 00 00 00 00"}}, "", "", 0},
      {"HardwareInformation.MemorySize", {{"type", "binary"}, {"hex", "34 12"}}, "", "", 0x1234},
      // Sizes are counts: 3 GiB is not a negative number.
      {"HardwareInformation.MemorySize", {{"type", "binary"}, {"hex", "00 00 00 c0"}}, "", "", 3221225472},
      {"HardwareInformation.DacType", {{"type", "multi_sz"}, {"data", {"A", "B"}}}, "AB", "", 0},
  };
  for (const auto& c : cases) {
    json r;
    addDevice(r, kNTEnum, "PCI\\V\\0", {{"Class", "Display"}, {"Service", "vis3d"}});
    r[kNTDevice0] = {{"values", {{c.name, c.value}}}};
    TestComputer pc(deviceComputer(r), 5);
    TDisplay display(pc.ctx);
    display.GetInfo();
    EXPECT_EQ(display.DAC, c.dac) << c.value.dump();
    EXPECT_EQ(display.Chipset, c.chip) << c.value.dump();
    EXPECT_EQ(display.Memory, c.memory) << c.value.dump();
    EXPECT_TRUE(pc.errors.boxes.empty()) << c.value.dump();
  }
}

TEST(DisplayValues, FailingReaderShowsItsBoxAndTheRestGoesOn) {
  json r = displayRegistry(0);
  // A string where the 9x reader wants a number: a read failure, not a type error.
  r[k9xInfo]["values"]["VideoMemory"] = "lots";
  r[kBios] = {{"values", {{"VideoBiosVersion", {{"type", "multi_sz"}, {"data", {"V1.0", "extra"}}}},
                          {"VideoBiosDate", {{"type", "binary"}, {"hex", "31"}}}}}};
  // Screen capabilities are read after both failures and still arrive.
  TestComputer pc(deviceComputer(r, {{"display", {{"caps", {{"HORZRES", 1024}, {"TECHNOLOGY", 1}}}}}}), 0);
  TDisplay display(pc.ctx);
  display.GetInfo();
  ASSERT_EQ(pc.errors.boxes.size(), 2u);
  // Boxes come in reading order: the 9x information before the video BIOS.
  EXPECT_EQ(pc.errors.boxes[0], (testsupport::RecordingErrors::Box{"TDisplay.GetWin9xDisplayInfo",
                                                                        "Failed to get data for 'VideoMemory'"}));
  EXPECT_EQ(pc.errors.boxes[1], (testsupport::RecordingErrors::Box{"TDisplay.GetVideoBIOSInfo",
                                                                        "Invalid data type for 'VideoBiosDate'"}));
  EXPECT_EQ(display.Chipset, "9x chip");
  EXPECT_EQ(display.Memory, 0);
  // A multi_sz version keeps its first string.
  EXPECT_EQ(display.BIOSVersion, "V1.0");
  EXPECT_EQ(display.HorzRes, 1024);
  EXPECT_EQ(display.Technology, "Raster Display");
}

TEST(DisplayValues, LongBiosVersionIsDroppedSilently) {
  json r;
  // A binary version of 152 bytes is left empty without a box.
  r[kBios] = {{"values", {{"VideoBiosVersion", {{"type", "binary"}, {"data", std::string(152, 'v')}}}}}};
  TestComputer pc(deviceComputer(r), 0);
  TDisplay display(pc.ctx);
  display.GetInfo();
  EXPECT_EQ(display.BIOSVersion, "");
  EXPECT_TRUE(pc.errors.boxes.empty());
}

TEST(DisplayAdapter, FirstDisplayInClassOrderAndFriendlyNameAsGiven) {
  json r;
  addDevice(r, k9xEnum, "PCI\\A\\0", {{"Class", "Net"}, {"DeviceDesc", "nic"}}, false);
  // The first Display device after the Net one. Its friendly name of two blanks is taken as it
  // stands.
  addDevice(r, k9xEnum, "PCI\\B\\0", {{"Class", "Display"}, {"FriendlyName", "  "}, {"DeviceDesc", "first"}}, false);
  // A second display, in upper case, is not chosen over the first.
  addDevice(r, k9xEnum, "PCI\\C\\0", {{"Class", "DISPLAY"}, {"DeviceDesc", "second"}}, false);
  TestComputer pc(deviceComputer(r), 0);
  TDisplay display(pc.ctx);
  display.GetInfo();
  EXPECT_EQ(display.Adapter, "  ");

  // An empty friendly name falls back to DeviceDesc.
  r["Enum\\PCI\\B\\0"]["values"]["FriendlyName"] = "";
  TestComputer pc2(deviceComputer(r), 0);
  TDisplay display2(pc2.ctx);
  display2.GetInfo();
  EXPECT_EQ(display2.Adapter, "first");
}

TEST(DisplayScreen, ModesCapsAndTechnology) {
  // TECHNOLOGY 7 has no word, so a fresh display's technology stays empty.
  json screen = {{"caps", {{"TECHNOLOGY", 7}, {"RASTERCAPS", 0x1 | 0x2000}, {"LOGPIXELSY", 96}, {"BITSPIXEL", 32}}},
                 {"modes", {{640, 480, 8, 60}, {640, 480, 8, 75}, {800, 600, 16}}}};
  TestComputer pc(deviceComputer(json::object(), {{"display", screen}}), 0);
  TDisplay display(pc.ctx);
  display.GetInfo();
  EXPECT_EQ(display.Modes, (std::vector<std::string>{"640 x 480 - 8 bit", "640 x 480 - 8 bit", "800 x 600 - 16 bit"}));
  EXPECT_EQ(display.Technology, "");
  // The two raster bits set give exactly two flags.
  EXPECT_EQ(display.RasterCaps, (std::set<TRasterCap>{TRasterCap::rcTranserBitmaps, TRasterCap::rcStretchDIBits}));
  EXPECT_EQ(display.FontResolution, 96u);
  EXPECT_EQ(display.ColorDepth, 32);

  // An unknown technology keeps the word read before.
  display.Technology = "Raster Display";
  display.GetInfo();
  EXPECT_EQ(display.Technology, "Raster Display");
}
