#pragma once
// This computer's screen: the X server's default screen, else the console
// frame buffer; the modes of the connected DRM outputs.
#include <memory>

#include "platform/display_source.h"

namespace plat {

std::unique_ptr<DisplaySource> makeLiveDisplaySource();

}  // namespace plat
