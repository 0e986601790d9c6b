#pragma once
// This computer's machine and operating-system facts, mounted where the
// collectors look for them: DMI, the product keys, the time zone and the
// "Computer" device class in the registry; DMI and the console session in
// the management queries.
#include <optional>
#include <string>

#include "platform/live/live_roots.h"
#include "platform/registry.h"

namespace plat {

class ProviderWmi;

// A DMI text of class/dmi/id below `roots.sys` without its line end;
// nullopt when the file is missing, unreadable or empty.
std::optional<std::string> dmiText(const LiveRoots& roots, const std::string& name);
// The SMBIOS name of a chassis-type number ("Desktop", "Notebook"...); ""
// for a number it does not name.
std::string chassisTypeName(int type);

void mountBiosKeys(RegKey& root, const LiveRoots& roots);
void mountProductKeys(RegKey& root);
void mountTimeZones(RegKey& root);
void mountComputerClass(RegKey& root, const LiveRoots& roots);

void addMachineWmiProviders(ProviderWmi& wmi, const LiveRoots& roots);

}  // namespace plat
