#pragma once
// Where the live platform reads this computer's facts. Tests and benchmarks
// point it at small copies (a sysfs tree, a package database).
#include <functional>
#include <string>

namespace plat {

struct LiveRoots {
  std::string sys = "/sys";
  std::string proc = "/proc";
  std::string ids = "/usr/share/misc";  // pci.ids and usb.ids
  std::string dpkgAdmin = "/var/lib/dpkg";
  std::string hostnameFile = "/etc/hostname";
  // The X server connection the program already holds (an Xlib Display*),
  // asked for at each read of the screen. Unset, or null when asked: the
  // screen is read through a connection opened for that read.
  std::function<void*()> xDisplay;
};

}  // namespace plat
