#pragma once
// This computer's boot clock, and its keyboard toggles as the keyboard
// LEDs show them.
#include <memory>

#include "platform/machine_source.h"

namespace plat {

std::unique_ptr<MachineSource> makeLiveMachineSource();

}  // namespace plat
