#pragma once
// This Linux computer as the platform: its facts read below the given
// roots, its registry synthesized and read-only for HKEY_LOCAL_MACHINE, and
// the user's persistent store as HKEY_CURRENT_USER.
#include <memory>

#include "platform/live/live_roots.h"
#include "platform/platform.h"
#include "platform/registry.h"

namespace plat {

std::unique_ptr<Platform> makeLivePlatform(const LiveRoots& roots = {});

// The parts of the live HKEY_LOCAL_MACHINE, each read from this computer
// when first reached.
void addLiveLocalMachineParts(LazyHive& hive, const LiveRoots& roots);

}  // namespace plat
