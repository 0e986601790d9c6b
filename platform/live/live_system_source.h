#pragma once
// This computer's clock, kernel version, names, environment and XDG folders.
#include <memory>
#include <string>

#include "platform/system_source.h"

namespace plat {

// The computer name is the configured one of `hostnameFile` (hostname(5)),
// else the running host name.
std::unique_ptr<SystemSource> makeLiveSystemSource(const std::string& hostnameFile = "/etc/hostname");

}  // namespace plat
