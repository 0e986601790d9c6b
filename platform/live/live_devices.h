#pragma once
// The device tree of this Linux computer (PCI, USB, disks, input devices,
// monitors, batteries), presented as the registry's device enumeration,
// device classes and driver services, and the network protocol and client
// classes.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/live/live_roots.h"
#include "platform/registry.h"

namespace plat {

// Mounts the tree read below `roots` (sys, proc, ids) under the given
// HKEY_LOCAL_MACHINE root.
void mountDevices(RegKey& root, const LiveRoots& roots);
void mountLiveDevices(RegKey& root);

// Names from an ids database (pci.ids / usb.ids layout) for the wanted
// (vendor, device) pairs; a device of 0xFFFFFFFF asks for the vendor only.
// Answers vendor -> name and (vendor, device) -> name.
struct IdsNames {
  std::map<uint32_t, std::string> vendors;
  std::map<std::pair<uint32_t, uint32_t>, std::string> devices;
};
IdsNames lookupIds(const std::string& path, const std::vector<std::pair<uint32_t, uint32_t>>& wanted);

// Device class of a PCI device from its class code (0xCCSSPP) and ids.
const char* pciDeviceClass(uint32_t classCode, uint32_t vendor, uint32_t device, uint32_t subsystemDevice);

// The monitor name of an EDID block; "" when it has none.
std::string edidMonitorName(const std::string& edid);

}  // namespace plat
