#pragma once
#include <memory>

#include "platform/wmi.h"

namespace plat {

std::unique_ptr<WmiService> makeLiveWmi();

}  // namespace plat
