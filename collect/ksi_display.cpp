/*
 * Collects the DISPLAY section. GetInfo takes the first display-class device from a private device
 * list, then reads DAC, chipset and memory from that device's service key on NT-like systems or
 * from a fixed class key otherwise. It also reads the video BIOS strings, the screen's device
 * capabilities and the list of display modes. Each reader runs inside its own guard. WriteSection
 * writes only the adapter, chipset, DAC and memory.
 */
#include "collect/ksi_display.h"

#include "collect/ksi_devices.h"
#include "platform/display_source.h"
#include "platform/registry.h"

namespace {

// Member i of the set is included when value has bits[i] set. With bits {0x2, 0x4}, for example, a
// value of 0x6 gives members 0 and 1.
template <class Cap, size_t N>
std::set<Cap> capsFromBits(int value, const int (&bits)[N]) {
  std::set<Cap> set;
  for (size_t i = 0; i < N; ++i)
    if (value & bits[i]) set.insert(static_cast<Cap>(i));
  return set;
}

// Bits of each capability set, in the order of its members.
const int kCurveBits[] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80, 0x100};
const int kLineBits[] = {0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80};
const int kPolygonBits[] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80};
const int kRasterBits[] = {0x2, 0x1, 0x8, 0x80, 0x200, 0x1000, 0x10, 0x100, 0x4, 0x800, 0x2000};
const int kTextBits[] = {0x1,   0x2,   0x4,   0x8,    0x10,   0x20,   0x40,   0x80,
                         0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000, 0x4000, 0x10000};

const char* const kTechnologies[] = {"Vector Plotter",   "Raster Display", "Raster Printer", "Raster Camera",
                                     "Character Stream", "Metafile",       "Display File"};

}  // namespace

void TDisplay::GetInfo() {
  guarded(ctx_, "TDisplay.GetInfo", [&] {
    // The list is sorted by class name, so the first display device is taken.
    const std::vector<TDevice> displays = devicesOfClass(ctx_, DeviceClassDisplay);
    // With no display device an empty record is used, so Adapter and the service name are both
    // empty.
    const TDevice taken = displays.empty() ? TDevice() : displays.front();
    Adapter = !taken.FriendlyName.empty() ? taken.FriendlyName : taken.DeviceDesc;
    TDisplayInfo info;
    if (ctx_.state.isNTLike()) GetWinNTDisplayInfo(taken.Service, info);
    else GetWin9xDisplayInfo(info);
    DAC = info.DAC;
    Chipset = info.Chipset;
    Memory = info.Memory;
    GetVideoBIOSInfo(BIOSVersion, BIOSDate);
    readScreenCaps();
    readModes();
  });
}

void TDisplay::readScreenCaps() {
  plat::DisplaySource& dc = ctx_.platform.display();
  dc.openScreen();
  FontResolution = static_cast<uint32_t>(dc.deviceCaps(plat::caps::LOGPIXELSY));
  HorzRes = dc.deviceCaps(plat::caps::HORZRES);
  VertRes = dc.deviceCaps(plat::caps::VERTRES);
  ColorDepth = dc.deviceCaps(plat::caps::BITSPIXEL);
  int tech = dc.deviceCaps(plat::caps::TECHNOLOGY);
  // A technology code outside 0 to 6 leaves Technology as it was.
  if (tech >= 0 && tech < 7) Technology = kTechnologies[tech];
  HorzSize = dc.deviceCaps(plat::caps::HORZSIZE);
  VertSize = dc.deviceCaps(plat::caps::VERTSIZE);
  PixelWidth = dc.deviceCaps(plat::caps::ASPECTX);
  PixelHeight = dc.deviceCaps(plat::caps::ASPECTY);
  PixelDiagonal = dc.deviceCaps(plat::caps::ASPECTXY);
  CurveCaps = capsFromBits<TCurveCap>(dc.deviceCaps(plat::caps::CURVECAPS), kCurveBits);
  LineCaps = capsFromBits<TLineCap>(dc.deviceCaps(plat::caps::LINECAPS), kLineBits);
  PolygonCaps = capsFromBits<TPolygonCap>(dc.deviceCaps(plat::caps::POLYGONALCAPS), kPolygonBits);
  RasterCaps = capsFromBits<TRasterCap>(dc.deviceCaps(plat::caps::RASTERCAPS), kRasterBits);
  TextCaps = capsFromBits<TTextCap>(dc.deviceCaps(plat::caps::TEXTCAPS), kTextBits);
}

// Modes are asked for from index 0 upward until the platform reports no more, each one written as,
// for example, "800 x 600 - 16 bit".
void TDisplay::readModes() {
  Modes.clear();
  plat::DisplayMode mode;
  for (int n = 0; ctx_.platform.display().enumDisplaySettings(n, mode); ++n)
    Modes.push_back(std::to_string(mode.width) + " x " + std::to_string(mode.height) + " - " +
                    std::to_string(mode.bitsPerPixel) + " bit");
}

void TDisplay::GetWinNTDisplayInfo(const std::string& service, TDisplayInfo& info) {
  guarded(ctx_, "TDisplay.GetWinNTDisplayInfo", [&] {
    // An empty service name names no key.
    if (service.empty()) return;
    plat::Registry reg(ctx_.platform);
    if (!reg.openKeyReadOnly("SYSTEM\\CurrentControlSet\\Services\\" + service + "\\Device0")) return;
    // A registry error on one value leaves that field at its default and lets the remaining values
    // still be read.
    auto silently = [&](auto&& read) {
      try {
        read();
      } catch (const plat::RegistryError&) {
      }
    };
    if (reg.valueExists("HardwareInformation.DacType"))
      silently([&] { info.DAC = MultiStringToText(reg.readBinaryData("HardwareInformation.DacType", 255)); });
    if (reg.valueExists("HardwareInformation.ChipType"))
      silently([&] { info.Chipset = MultiStringToText(reg.readBinaryData("HardwareInformation.ChipType", 255)); });
    if (reg.valueExists("HardwareInformation.MemorySize"))
      silently([&] {
        // Up to four bytes are read little-endian: bytes 00 00 00 01 give 0x01000000, which is
        // 16777216. Fewer bytes give a smaller value.
        std::string raw = reg.readBinaryData("HardwareInformation.MemorySize", 4);
        uint32_t v = 0;
        for (size_t i = 0; i < raw.size(); ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(raw[i])) << (8 * i);
        info.Memory = v;
      });
  });
}

void TDisplay::GetWin9xDisplayInfo(TDisplayInfo& info) {
  guarded(ctx_, "TDisplay.GetWin9xDisplayInfo", [&] {
    plat::Registry reg(ctx_.platform);
    // Only the first adapter key, 0000, is read on these systems.
    if (!reg.openKeyReadOnly("System\\CurrentControlSet\\Services\\Class\\Display\\0000\\INFO")) return;
    if (reg.valueExists("DacType")) info.DAC = reg.readString("DacType");
    if (reg.valueExists("ChipType")) info.Chipset = reg.readString("ChipType");
    if (reg.valueExists("VideoMemory")) {
      // Sizes of 4 GiB and more come as eight bytes; a 32-bit one is unsigned.
      if (reg.getDataType("VideoMemory") == plat::RegType::Qword) {
        const std::string raw = reg.readBinaryData("VideoMemory", 8);
        uint64_t v = 0;
        for (size_t i = 0; i < raw.size(); ++i) v |= uint64_t{static_cast<uint8_t>(raw[i])} << (8 * i);
        info.Memory = static_cast<int64_t>(v);
      } else {
        // A stored 0x80000000 becomes 2147483648 rather than a negative size.
        info.Memory = static_cast<uint32_t>(reg.readInteger("VideoMemory"));
      }
    }
  });
}

void TDisplay::GetVideoBIOSInfo(std::string& version, std::string& date) {
  guarded(ctx_, "TDisplay.GetVideoBIOSInfo", [&] {
    plat::Registry reg(ctx_.platform);
    if (!reg.openKeyReadOnly("HARDWARE\\DESCRIPTION\\System")) return;
    if (reg.valueExists("VideoBiosVersion")) {
      try {
        // The read is capped at 151 bytes and cut at the first NUL, so only the first string of a
        // multi-string is kept.
        std::string raw = reg.readBinaryData("VideoBiosVersion", 151);
        version = raw.substr(0, raw.find('\0'));
      } catch (const plat::RegistryError&) {
      }
    }
    // An error reading the date is not caught here; a version string read above stays set.
    if (reg.valueExists("VideoBiosDate")) date = reg.readString("VideoBiosDate");
  });
}

void TDisplay::WriteSection(ScanText& list) const {
  scantext::appendTag(list, "DISPLAY");
  scantext::appendValue(list, Adapter);
  scantext::appendValue(list, Chipset);
  scantext::appendValue(list, DAC);
  scantext::appendInt(list, Memory);
  scantext::appendEndTag(list, "DISPLAY");
}
