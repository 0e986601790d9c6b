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
bool ledLit(const std::string& function) {
  DIR* dir = opendir("/sys/class/leds");
  if (!dir) return false;
  bool lit = false;
  const std::string suffix = "::" + function;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    std::string brightness = readFirstLine("/sys/class/leds/" + name + "/brightness");
    if (!brightness.empty() && brightness != "0") lit = true;
  }
  closedir(dir);
  return lit;
}

class LiveMachineSource : public MachineSource {
 public:
  uint64_t tickCount() override {
    timespec ts{};
    if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0) throw std::runtime_error("Cannot read the boot clock");
    return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
  }
  KeyboardState keyboardState() override {
    KeyboardState keys{};
    keys[kCapital] = ledLit("capslock") ? 1 : 0;
    keys[kNumLock] = ledLit("numlock") ? 1 : 0;
    keys[kScroll] = ledLit("scrolllock") ? 1 : 0;
    return keys;
  }
};

}  // namespace

std::unique_ptr<MachineSource> makeLiveMachineSource() { return std::make_unique<LiveMachineSource>(); }

}  // namespace plat
