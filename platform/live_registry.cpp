#include "platform/live_devices.h"
#include "platform/live_system_registry.h"
#include "platform/platform.h"

namespace plat {

// Each domain mounts its facts at the keys the collectors read.
void buildLiveLocalMachine(RegKey& root) {
  (void)root;
  mountComputerName(root);
  mountLiveDevices(root);
}

}  // namespace plat
