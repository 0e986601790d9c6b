#pragma once
#include <string>

#include "platform/registry.h"

namespace plat {

// Mounts the configured computer name (first line of /etc/hostname) at
// SYSTEM\CurrentControlSet\Control\ComputerName\ComputerName.
void mountComputerName(RegKey& root);
// The same from a given hostname file; nothing is mounted when it cannot be
// read or holds no name.
void mountComputerNameFrom(RegKey& root, const std::string& hostnameFile);

}  // namespace plat
