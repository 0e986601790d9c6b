#pragma once
// Where the live platform reads this computer's facts. Tests and benchmarks
// point it at small copies (a sysfs tree, a package database).
#include <string>

namespace plat {

struct LiveRoots {
  std::string sys = "/sys";
  std::string proc = "/proc";
  std::string ids = "/usr/share/misc";  // pci.ids and usb.ids
  std::string dpkgAdmin = "/var/lib/dpkg";
  std::string hostnameFile = "/etc/hostname";
};

}  // namespace plat
