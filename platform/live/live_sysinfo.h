#pragma once
// This computer's machine and operating-system facts, mounted where the
// collectors look for them: DMI, the product keys, the time zone and the
// "Computer" device class in the registry; DMI and the console session in
// the management queries.
#include <optional>
#include <string>

#include "platform/registry.h"

namespace plat {

class ProviderWmi;

// A DMI text of /sys/class/dmi/id without its line end; nullopt when the
// file is missing, unreadable or empty.
std::optional<std::string> dmiText(const std::string& name);
// The SMBIOS name of a chassis-type number ("Desktop", "Notebook"...); ""
// for a number it does not name.
std::string chassisTypeName(int type);

void mountBiosKeys(RegKey& root);
void mountProductKeys(RegKey& root);
void mountTimeZones(RegKey& root);
void mountComputerClass(RegKey& root);

void addMachineWmiProviders(ProviderWmi& wmi);

}  // namespace plat
