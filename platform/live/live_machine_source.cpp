/*
 * Reports the milliseconds since boot from CLOCK_BOOTTIME, counting suspended time. It also
 * reports the Caps, Num and Scroll toggles from the brightness of the sysfs keyboard LEDs. Nothing
 * is cached, and every call reads anew.
 */
#include "platform/live/live_machine_source.h"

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
  const std::string suffix = "::" + function;
  for (const auto& name : listFolder(leds)) {
    // The name must be longer than the suffix, so "input3::capslock" matches but a bare
    // "::capslock" does not.
    if (name.size() <= suffix.size() || !name.ends_with(suffix)) continue;
    std::string brightness = readFirstLine(leds + "/" + name + "/brightness");
    // A missing or empty brightness file counts as unlit; any value other than "0" counts as lit.
    if (!brightness.empty() && brightness != "0") return true;
  }
  return false;
}

class LiveMachineSource : public MachineSource {
 public:
  explicit LiveMachineSource(std::string sys) : sys_(std::move(sys)) {}

  uint64_t tickCount() override {
    timespec ts{};
    if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0) throw std::runtime_error("Cannot read the boot clock");
    // For example, 12 s and 345,678,901 ns give 12345 ms; the remainder is truncated.
    return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
  }
  KeyboardState keyboardState() override {
    // Every key other than these three toggles stays 0.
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
