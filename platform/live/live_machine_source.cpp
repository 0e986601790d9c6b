#include "platform/machine_source.h"

#include <dirent.h>
#include <time.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "platform/common/text.h"

namespace plat {

namespace {

constexpr int kCapital = 0x14;
constexpr int kNumLock = 0x90;
constexpr int kScroll = 0x91;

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

class FixtureMachineSource : public MachineSource {
 public:
  explicit FixtureMachineSource(const nlohmann::ordered_json& s) {
    if (auto it = s.find("tickCount"); it != s.end()) {
      if (it->is_object()) tickFailure_ = it->value("fail", "tick count failed");
      else ticks_ = it->get<uint64_t>();
    }
    if (auto it = s.find("keyboard"); it != s.end() && it->is_object()) {
      keys_[kCapital] = it->value("capsLock", uint8_t{0});
      keys_[kNumLock] = it->value("numLock", uint8_t{0});
      keys_[kScroll] = it->value("scrollLock", uint8_t{0});
    }
  }
  uint64_t tickCount() override {
    if (!tickFailure_.empty()) throw std::runtime_error(tickFailure_);
    return ticks_;
  }
  KeyboardState keyboardState() override { return keys_; }

 private:
  uint64_t ticks_ = 0;
  std::string tickFailure_;
  KeyboardState keys_{};
};

}  // namespace

std::unique_ptr<MachineSource> makeLiveMachineSource() { return std::make_unique<LiveMachineSource>(); }

std::unique_ptr<MachineSource> makeFixtureMachineSource(const nlohmann::ordered_json& section) {
  return std::make_unique<FixtureMachineSource>(section);
}

}  // namespace plat
