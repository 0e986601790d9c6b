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
  PlatformSources s;
  auto hklm = std::make_unique<LazyHive>(false);
  addLiveLocalMachineParts(*hklm, roots);
  s.hklm = std::move(hklm);
  s.hkcu = makeUserStoreHive();
  s.wmi = makeLiveWmi(roots);
  // One computer name for every reader: the scan file's name, the MACHINE
  // section and the tracker's record.
  s.system = makeLiveSystemSource(roots);
  s.identity = makeLiveIdentitySource(kHostLookupTimeout, roots.hostnameFile);
  s.memory = makeLiveMemorySource(roots);
  s.drives = makeLiveDriveSource(roots);
  s.display = makeLiveDisplaySource(roots);
  s.network = makeLiveNetworkSource(kHostLookupTimeout, roots);
  s.printers = makeLivePrinterSource();
  s.processor = makeLiveProcessorSource();
  s.machine = makeLiveMachineSource(roots);
  s.os = makeLiveOsSource();
  return std::make_unique<Platform>(std::move(s));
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
