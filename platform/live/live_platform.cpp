#include "platform/live/live_platform.h"

#include "platform/live/live_computer_name.h"
#include "platform/live/live_devices.h"
#include "platform/live/live_display_source.h"
#include "platform/live/live_drive_source.h"
#include "platform/live/live_identity_source.h"
#include "platform/live/live_machine_source.h"
#include "platform/live/live_memory_source.h"
#include "platform/live/live_network_source.h"
#include "platform/live/live_os_source.h"
#include "platform/live/live_printer_source.h"
#include "platform/live/live_processor_source.h"
#include "platform/live/live_software.h"
#include "platform/live/live_sysinfo.h"
#include "platform/live/live_system_source.h"
#include "platform/live/live_wmi.h"
#include "platform/live/user_store.h"

namespace plat {

std::unique_ptr<Platform> makeLivePlatform(const LiveRoots& roots) {
  std::unique_ptr<Platform> p(new Platform());
  auto hklm = std::make_unique<LazyHive>(false);
  addLiveLocalMachineParts(*hklm, roots);
  p->hklm_ = std::move(hklm);
  p->hkcu_ = makeUserStoreHive();
  p->wmi_ = makeLiveWmi(roots);
  // One computer name for every reader: the scan file's name, the MACHINE
  // section and the tracker's record.
  p->system_ = makeLiveSystemSource(roots);
  p->identity_ = makeLiveIdentitySource(kHostLookupTimeout, roots.hostnameFile);
  p->memory_ = makeLiveMemorySource(roots);
  p->drives_ = makeLiveDriveSource(roots);
  p->display_ = makeLiveDisplaySource(roots);
  p->network_ = makeLiveNetworkSource(kHostLookupTimeout, roots);
  p->printers_ = makeLivePrinterSource();
  p->processor_ = makeLiveProcessorSource();
  p->machine_ = makeLiveMachineSource(roots);
  p->os_ = makeLiveOsSource();
  return p;
}

// Each domain mounts its facts at the keys the collectors read, when a
// read first reaches them (the anchors name where each one writes): reading
// the computer name does not list the packages nor ask the print server.
void addLiveLocalMachineParts(LazyHive& hive, const LiveRoots& roots) {
  hive.addPart({"SYSTEM\\CurrentControlSet\\Control\\ComputerName"},
               [roots](RegKey& root) { mountComputerNameFrom(root, roots.hostnameFile); });
  hive.addPart({"System\\CurrentControlSet\\Control\\Print"}, mountLivePrinters);
  hive.addPart({"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
               [roots](RegKey& root) { mountSoftware(root, roots.dpkgAdmin, "/"); });
  hive.addPart({"Enum", "SYSTEM\\CurrentControlSet\\Services"}, [roots](RegKey& root) { mountDevices(root, roots); });
  hive.addPart({"Enum\\Root\\*PNP0C01", "HARDWARE\\DESCRIPTION\\System"},
               [roots](RegKey& root) { mountBiosKeys(root, roots); });
  hive.addPart({"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"},
               mountProductKeys);
  hive.addPart({"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Time Zones",
                "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones"},
               mountTimeZones);
  hive.addPart({"SYSTEM\\CurrentControlSet\\Services\\Class\\Computer"},
               [roots](RegKey& root) { mountComputerClass(root, roots); });
}

}  // namespace plat
