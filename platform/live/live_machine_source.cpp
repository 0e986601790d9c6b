#include "platform/live/live_machine_source.h"

#include <dirent.h>
#include <time.h>

#include <stdexcept>
#include <string>

#include "platform/common/text.h"

namespace plat {

namespace {

// True when some keyboard LED named "*::<function>" is lit. The LEDs show
// the toggles without an X server.
bool ledLit(const std::string& sys, const std::string& function) {
  const std::string leds = sys + "/class/leds";
  DIR* dir = opendir(leds.c_str());
  if (!dir) return false;
  bool lit = false;
  const std::string suffix = "::" + function;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    std::string brightness = readFirstLine(leds + "/" + name + "/brightness");
    if (!brightness.empty() && brightness != "0") lit = true;
  }
  closedir(dir);
  return lit;
}

class LiveMachineSource : public MachineSource {
 public:
  explicit LiveMachineSource(std::string sys) : sys_(std::move(sys)) {}

  uint64_t tickCount() override {
    timespec ts{};
    if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0) throw std::runtime_error("Cannot read the boot clock");
    return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
  }
  KeyboardState keyboardState() override {
    KeyboardState keys{};
    keys[kCapital] = ledLit(sys_, "capslock") ? 1 : 0;
    keys[kNumLock] = ledLit(sys_, "numlock") ? 1 : 0;
    keys[kScroll] = ledLit(sys_, "scrolllock") ? 1 : 0;
    return keys;
  }

 private:
  std::string sys_;
};

}  // namespace

std::unique_ptr<MachineSource> makeLiveMachineSource(const LiveRoots& roots) {
  return std::make_unique<LiveMachineSource>(roots.sys);
}

}  // namespace plat
