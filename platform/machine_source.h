#pragma once
// The boot clock and the keyboard toggles of the local computer.
#include <array>
#include <cstdint>

namespace plat {

using KeyboardState = std::array<uint8_t, 256>;
// The virtual keys whose toggles the sources report.
constexpr int kCapital = 0x14;
constexpr int kNumLock = 0x90;
constexpr int kScroll = 0x91;

class MachineSource {
 public:
  virtual ~MachineSource() = default;
  // Milliseconds since the computer started, suspend included; 64-bit, so
  // it never wraps. Throws std::runtime_error when it cannot be read.
  virtual uint64_t tickCount() = 0;
  // One byte per virtual key; bit 0 set means the key is toggled on.
  virtual KeyboardState keyboardState() = 0;
};

}  // namespace plat
