#include "platform/live/live_devices.h"
#include "platform/live/live_software.h"
#include "platform/live/live_sysinfo.h"
#include "platform/live/live_computer_name.h"
#include "platform/platform.h"
#include "platform/printer_source.h"

namespace plat {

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
  hive.addPart({"Enum\\Root\\*PNP0C01", "HARDWARE\\DESCRIPTION\\System"}, mountBiosKeys);
  hive.addPart({"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"},
               mountProductKeys);
  hive.addPart({"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Time Zones",
                "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones"},
               mountTimeZones);
  hive.addPart({"SYSTEM\\CurrentControlSet\\Services\\Class\\Computer"}, mountComputerClass);
}

}  // namespace plat
