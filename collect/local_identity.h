#pragma once
// The local identity the windows show: address, names, registered
// organisation, and the two values kept from start-up. Nothing is cached.
#include <cstdint>
#include <string>

namespace plat {
class Platform;
}

// Set once by SystemInfoStartup and only read afterwards.
struct LocalIdentity {
  int32_t ProcessorCount = 0;
  bool IsNTPlatform = false;  // NT-family version record (not IsWinNT)
};

LocalIdentity SystemInfoStartup(plat::Platform& platform);

// First IPv4 address of a host ("" = this computer) in dotted decimal; ""
// when the name does not resolve.
std::string ReadIPAddress(plat::Platform& platform, const std::string& hostName);
// The whole host name (never cut to 15 characters); "" on failure.
std::string ReadLocalComputerName(plat::Platform& platform);
// The user the process runs as; "" on failure.
std::string ReadLocalUserName(plat::Platform& platform);
std::string WindowsVersionKeyName(const LocalIdentity& identity);
// "RegisteredOrganization" of the version key; "" when missing or of
// another type.
std::string ReadRegisteredCompany(plat::Platform& platform, const LocalIdentity& identity);
