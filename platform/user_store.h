#pragma once
// The per-user registry hive (HKEY_CURRENT_USER) of the live platform.
#include <memory>

#include "platform/registry.h"

namespace plat {

std::unique_ptr<RegistryHive> makeUserStoreHive();

}  // namespace plat
