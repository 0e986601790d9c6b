#pragma once
// The screen: its device capabilities and the display modes of the current
// display device.

namespace plat {

// Capability indexes, numbered as the screen device context numbers them.
namespace caps {
constexpr int TECHNOLOGY = 2;
constexpr int HORZSIZE = 4;
constexpr int VERTSIZE = 6;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int CURVECAPS = 28;
constexpr int LINECAPS = 30;
constexpr int POLYGONALCAPS = 32;
constexpr int TEXTCAPS = 34;
constexpr int RASTERCAPS = 38;
constexpr int ASPECTX = 40;
constexpr int ASPECTY = 42;
constexpr int ASPECTXY = 44;
constexpr int LOGPIXELSY = 90;
// The technology answered when there is no screen: outside the known words.
constexpr int NoTechnology = -1;
}  // namespace caps

struct DisplayMode {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
  int frequency = 0;
};

class DisplaySource {
 public:
  virtual ~DisplaySource() = default;
  // Takes the screen for the capability reads that follow.
  virtual void openScreen() {}
  // The screen's value for a capability index (0 when unknown).
  virtual int deviceCaps(int index) = 0;
  // Mode number n of the current display device; false past the last one.
  // Mode 0 reads the modes afresh.
  virtual bool enumDisplaySettings(int n, DisplayMode& mode) = 0;
};

}  // namespace plat
