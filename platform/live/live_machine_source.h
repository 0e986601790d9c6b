#pragma once
// This computer's boot clock, and its keyboard toggles as the keyboard
// LEDs show them.
#include <memory>

#include "platform/live/live_roots.h"
#include "platform/machine_source.h"

namespace plat {

// The keyboard LEDs are read below `roots.sys`.
std::unique_ptr<MachineSource> makeLiveMachineSource(const LiveRoots& roots = {});

}  // namespace plat
