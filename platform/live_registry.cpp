#include "platform/live_devices.h"
#include "platform/live_software.h"
#include "platform/live_sysinfo.h"
#include "platform/live_system_registry.h"
#include "platform/platform.h"
#include "platform/printer_source.h"

namespace plat {

// Each domain mounts its facts at the keys the collectors read.
void buildLiveLocalMachine(RegKey& root, const LiveRoots& roots) {
  mountComputerNameFrom(root, roots.hostnameFile);
  mountLivePrinters(root);
  mountSoftware(root, roots.dpkgAdmin, "/");
  mountDevices(root, roots);
  mountBiosKeys(root);
  mountProductKeys(root);
  mountTimeZones(root);
  mountComputerClass(root);
}

}  // namespace plat
