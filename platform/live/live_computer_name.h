#pragma once
// This computer's name: the configured one of hostname(5), else the running
// host name.
#include <optional>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace plat {

// The name hostname(5) configures: the first line of the file's text that
// is neither blank nor a comment ("#"), trimmed, a byte-order mark at the
// start of the text passed over; "" when there is none.
std::string configuredHostName(std::string_view text);
// This computer's one name, wherever it is written (the scan file's name,
// the MACHINE section, the tracker's record): the configured name, else
// the running host name; nullopt when neither can be read.
std::optional<std::string> liveComputerName(const std::string& hostnameFile = "/etc/hostname");

// True when `name` is one of this computer's names (letter case aside): the
// configured one or the running host name, which may differ.
bool isOwnHostName(std::string_view name, const std::string& hostnameFile = "/etc/hostname");
// The running host name; "" when it cannot be read.
std::string runningHostName();

// Mounts the configured computer name at
// SYSTEM\CurrentControlSet\Control\ComputerName\ComputerName; nothing is
// mounted when the file cannot be read or configures no name.
void mountComputerNameFrom(RegKey& root, const std::string& hostnameFile);

}  // namespace plat
