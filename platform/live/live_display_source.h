#pragma once
// This computer's screen: the X server's default screen (read through the
// program's own connection when it hands one in, LiveRoots::xDisplay), else
// the console frame buffer; the modes of the connected DRM outputs.
#include <memory>

#include "platform/display_source.h"
#include "platform/live/live_roots.h"

namespace plat {

// The frame buffer and DRM outputs are read below `roots.sys`.
std::unique_ptr<DisplaySource> makeLiveDisplaySource(const LiveRoots& roots = {});

}  // namespace plat
