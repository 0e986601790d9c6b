#pragma once
// The boot clock and the keyboard toggles of the local computer.
#include <array>
#include <cstdint>
#include <memory>

#include <nlohmann/json_fwd.hpp>

namespace plat {

using KeyboardState = std::array<uint8_t, 256>;

class MachineSource {
 public:
  virtual ~MachineSource() = default;
  // Milliseconds since the computer started, suspend included; 64-bit, so
  // it never wraps. Throws std::runtime_error when it cannot be read.
  virtual uint64_t tickCount() = 0;
  // One byte per virtual key; bit 0 set means the key is toggled on.
  virtual KeyboardState keyboardState() = 0;
};

std::unique_ptr<MachineSource> makeLiveMachineSource();
// {"tickCount": 93605000 | {"fail": "message"},
//  "keyboard": {"capsLock": 1, "numLock": 129, "scrollLock": 0}}
std::unique_ptr<MachineSource> makeFixtureMachineSource(const nlohmann::ordered_json& section);

}  // namespace plat
