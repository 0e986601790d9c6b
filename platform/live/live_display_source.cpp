#include "platform/live/live_display_source.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/common/text.h"

namespace plat {

namespace {

// Capability bits of an ordinary raster display.
constexpr int kCurveCaps = 0x1FF;     // every curve kind
constexpr int kLineCaps = 0xFE;       // every line kind
constexpr int kPolygonCaps = 0xFF;    // every polygon kind
constexpr int kTextCaps = 0x7E04;     // stroke clipping, attributes, raster and vector fonts
constexpr int kRasterCaps = 0x3A99;   // blits, DIBs, stretching, flood fills

struct Screen {
  int width = 0, height = 0, depth = 0, widthMM = 0, heightMM = 0;
};

// libX11, loaded at run time on first use and kept, so the suite needs no
// X library to build and runs where none is installed.
struct XLib {
  using OpenFn = void* (*)(const char*);
  using CloseFn = int (*)(void*);
  using NameFn = char* (*)(void*);
  using ScreenFn = int (*)(void*);
  using ValueFn = int (*)(void*, int);
  using RootFn = unsigned long (*)(void*, int);
  using GeometryFn = int (*)(void*, unsigned long, unsigned long*, int*, int*, unsigned*, unsigned*, unsigned*,
                             unsigned*);
  OpenFn open = nullptr;
  CloseFn close = nullptr;
  NameFn name = nullptr;
  ScreenFn defaultScreen = nullptr;
  ValueFn width = nullptr, height = nullptr, widthMM = nullptr, heightMM = nullptr, depth = nullptr;
  RootFn root = nullptr;
  GeometryFn geometry = nullptr;

  bool complete() const {
    return open && close && name && defaultScreen && width && height && widthMM && heightMM && depth && root &&
           geometry;
  }

  static const XLib* get() {
    static const XLib lib = [] {
      XLib x;
      void* h = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
      if (!h) return x;
      x.open = reinterpret_cast<OpenFn>(dlsym(h, "XOpenDisplay"));
      x.close = reinterpret_cast<CloseFn>(dlsym(h, "XCloseDisplay"));
      x.name = reinterpret_cast<NameFn>(dlsym(h, "XDisplayString"));
      x.defaultScreen = reinterpret_cast<ScreenFn>(dlsym(h, "XDefaultScreen"));
      x.width = reinterpret_cast<ValueFn>(dlsym(h, "XDisplayWidth"));
      x.height = reinterpret_cast<ValueFn>(dlsym(h, "XDisplayHeight"));
      x.widthMM = reinterpret_cast<ValueFn>(dlsym(h, "XDisplayWidthMM"));
      x.heightMM = reinterpret_cast<ValueFn>(dlsym(h, "XDisplayHeightMM"));
      x.depth = reinterpret_cast<ValueFn>(dlsym(h, "XDefaultDepth"));
      x.root = reinterpret_cast<RootFn>(dlsym(h, "XRootWindow"));
      x.geometry = reinterpret_cast<GeometryFn>(dlsym(h, "XGetGeometry"));
      return x;
    }();
    return lib.complete() ? &lib : nullptr;
  }

  // The default screen as the connection `dpy` was told of it when it was
  // made.
  Screen screenOf(void* dpy) const {
    const int n = defaultScreen(dpy);
    return {width(dpy, n), height(dpy, n), depth(dpy, n), widthMM(dpy, n), heightMM(dpy, n)};
  }

  // Whether the default screen still has the size `s` the connection was
  // told of (the server resizes a screen without updating what its
  // connections hold).
  bool sizeIsCurrent(void* dpy, const Screen& s) const {
    unsigned long rootOfRoot = 0;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, bits = 0;
    return geometry(dpy, root(dpy, defaultScreen(dpy)), &rootOfRoot, &x, &y, &w, &h, &border, &bits) &&
           static_cast<int>(w) == s.width && static_cast<int>(h) == s.height;
  }
};

// The X server's default screen: through the program's own connection
// while it describes the screen as it is, else through one opened for this
// read (to the server of the program's connection, else to DISPLAY's).
bool readXScreen(const std::function<void*()>& held, Screen& s) {
  const XLib* x = XLib::get();
  if (!x) return false;
  void* heldDpy = held ? held() : nullptr;
  if (heldDpy) {
    s = x->screenOf(heldDpy);
    if (x->sizeIsCurrent(heldDpy, s)) return s.width > 0 && s.height > 0;
  } else if (const char* display = std::getenv("DISPLAY"); !display || !*display) {
    return false;
  }
  void* dpy = x->open(heldDpy ? x->name(heldDpy) : nullptr);
  if (!dpy) return false;
  s = x->screenOf(dpy);
  x->close(dpy);
  return s.width > 0 && s.height > 0;
}

// The console frame buffer, when there is no X server.
bool readFrameBuffer(const std::string& sys, Screen& s) {
  std::string size = readFirstLine(sys + "/class/graphics/fb0/virtual_size");
  auto comma = size.find(',');
  if (comma == std::string::npos) return false;
  s.width = std::atoi(size.c_str());
  s.height = std::atoi(size.c_str() + comma + 1);
  s.depth = std::atoi(readFirstLine(sys + "/class/graphics/fb0/bits_per_pixel").c_str());
  return s.width > 0 && s.height > 0;
}

// Resolutions offered by the connected DRM outputs, preferred mode first.
std::vector<std::pair<int, int>> drmModes(const std::string& sys) {
  std::vector<std::pair<int, int>> modes;
  for (const auto& c : listFolder(sys + "/class/drm")) {
    if (!c.starts_with("card") || c.find('-') == std::string::npos) continue;  // outputs, not cards
    const std::string base = sys + "/class/drm/" + c + "/";
    if (readFirstLine(base + "status") != "connected") continue;
    std::string text;
    if (!readTextFile(base + "modes", text)) continue;
    for (std::string_view view : eachLine(text)) {
      const std::string line(view);
      auto x = line.find('x');
      if (x == std::string::npos) continue;
      modes.emplace_back(std::atoi(line.c_str()), std::atoi(line.c_str() + x + 1));
    }
  }
  return modes;
}

class LiveDisplaySource : public DisplaySource {
 public:
  LiveDisplaySource(std::string sys, std::function<void*()> xDisplay)
      : sys_(std::move(sys)), xDisplay_(std::move(xDisplay)) {}

  void openScreen() override {
    screen_ = {};
    hasScreen_ = readXScreen(xDisplay_, screen_) || readFrameBuffer(sys_, screen_);
    // A 24-bit X visual is stored in 32 bits per pixel.
    if (screen_.depth == 24) screen_.depth = 32;
  }

  int deviceCaps(int index) override {
    if (!hasScreen_) return index == caps::TECHNOLOGY ? caps::NoTechnology : 0;
    switch (index) {
      case caps::TECHNOLOGY: return 1;  // raster display
      case caps::HORZSIZE: return screen_.widthMM;
      case caps::VERTSIZE: return screen_.heightMM;
      case caps::HORZRES: return screen_.width;
      case caps::VERTRES: return screen_.height;
      case caps::BITSPIXEL: return screen_.depth;
      case caps::CURVECAPS: return kCurveCaps;
      case caps::LINECAPS: return kLineCaps;
      case caps::POLYGONALCAPS: return kPolygonCaps;
      case caps::TEXTCAPS: return kTextCaps;
      case caps::RASTERCAPS: return kRasterCaps | (screen_.depth <= 8 ? 0x100 : 0);
      case caps::ASPECTX: return 36;
      case caps::ASPECTY: return 36;
      case caps::ASPECTXY: return 51;
      case caps::LOGPIXELSY:
        return screen_.heightMM > 0 ? static_cast<int>(std::lround(screen_.height * 25.4 / screen_.heightMM)) : 96;
      default: return 0;
    }
  }

  bool enumDisplaySettings(int n, DisplayMode& mode) override {
    if (n == 0) readModes();
    if (n < 0 || n >= static_cast<int>(modes_.size())) return false;
    mode = modes_[static_cast<size_t>(n)];
    return true;
  }

 private:
  void readModes() {
    modes_.clear();
    // The screen just opened for the capabilities, else a fresh look.
    Screen s = screen_;
    bool screen = hasScreen_ || readXScreen(xDisplay_, s) || readFrameBuffer(sys_, s);
    int depth = !screen ? 32 : s.depth == 24 ? 32 : s.depth;
    for (auto [w, h] : drmModes(sys_)) modes_.push_back({w, h, depth, 0});
    if (modes_.empty() && screen) modes_.push_back({s.width, s.height, depth, 0});
  }

  std::string sys_;
  std::function<void*()> xDisplay_;
  bool hasScreen_ = false;
  Screen screen_;
  std::vector<DisplayMode> modes_;
};

}  // namespace

std::unique_ptr<DisplaySource> makeLiveDisplaySource(const LiveRoots& roots) {
  return std::make_unique<LiveDisplaySource>(roots.sys, roots.xDisplay);
}

}  // namespace plat
