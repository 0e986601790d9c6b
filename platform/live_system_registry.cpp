/*
 * Mounts the computer name from a hostname file into the local-machine tree, at the key the
 * collectors read.
 */
#include "platform/live_system_registry.h"

#include "platform/text.h"

namespace plat {

void mountComputerNameFrom(RegKey& root, const std::string& hostnameFile) {
  const std::string name = trimAnsi(readFirstLine(hostnameFile));
  // An unreadable or blank file mounts nothing, not even the key path.
  if (name.empty()) return;
  RegKey& key = root.ensureChild("SYSTEM")
                    .ensureChild("CurrentControlSet")
                    .ensureChild("Control")
                    .ensureChild("ComputerName")
                    .ensureChild("ComputerName");
  RegValue v;
  v.name = "ComputerName";
  v.type = RegType::Sz;
  v.data = name;
  key.setValue(std::move(v));
}

void mountComputerName(RegKey& root) { mountComputerNameFrom(root, "/etc/hostname"); }

}  // namespace plat
