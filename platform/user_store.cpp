#include "platform/user_store.h"

namespace plat {

// The user hive is an empty, writable in-memory hive whose commit does nothing.
std::unique_ptr<RegistryHive> makeUserStoreHive() { return std::make_unique<MemoryHive>(true); }

}  // namespace plat
