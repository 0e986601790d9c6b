/*
 * Reads the local identity through the platform's identity, system and registry sources. Apart
 * from the processor count, every read is inside a try whose catch returns an empty string or
 * false. SystemInfoStartup produces the LocalIdentity that WindowsVersionKeyName and
 * ReadRegisteredCompany take. That identity picks between the NT and non-NT version keys.
 */
#include "collect/local_identity.h"

#include "platform/identity_source.h"
#include "platform/platform.h"
#include "platform/system_source.h"

LocalIdentity SystemInfoStartup(plat::Platform& platform) {
  LocalIdentity id;
  // The processor count is read outside any try, so an exception here leaves SystemInfoStartup.
  id.ProcessorCount = platform.identity().processorCount();
  try {
    auto version = platform.system().versionRecord();
    // Platform id 2 counts as the NT family; a missing version record gives false, just as a throw
    // does.
    id.IsNTPlatform = version && version->platformId == 2;
  } catch (const std::exception&) {
    id.IsNTPlatform = false;
  }
  return id;
}

std::string ReadIPAddress(plat::Platform& platform, const std::string& hostName) {
  try {
    plat::IdentitySource& source = platform.identity();
    std::string host = hostName;
    // An empty name means this computer, so its host name is looked up first; no host name gives
    // an empty result.
    if (host.empty()) {
      auto own = source.hostName();
      if (!own) return {};
      host = *own;
    }
    auto addresses = source.ipv4Addresses(host);
    if (!addresses || addresses->empty()) return {};
    // Of several addresses, only the first one the source lists is returned.
    return addresses->front();
  } catch (const std::exception&) {
    return {};
  }
}

std::string ReadLocalComputerName(plat::Platform& platform) {
  try {
    return platform.identity().hostName().value_or("");
  } catch (const std::exception&) {
    return {};
  }
}

std::string ReadLocalUserName(plat::Platform& platform) {
  try {
    return platform.identity().userName().value_or("");
  } catch (const std::exception&) {
    return {};
  }
}

std::string WindowsVersionKeyName(const LocalIdentity& identity) {
  return identity.IsNTPlatform ? "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"
                               : "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
}

std::string ReadRegisteredCompany(plat::Platform& platform, const LocalIdentity& identity) {
  try {
    plat::Registry reg(platform);
    if (!reg.openKeyReadOnly(WindowsVersionKeyName(identity))) return {};
    const char* name = "RegisteredOrganization";
    std::string text;
    switch (reg.getDataType(name)) {
      case plat::RegType::Sz:
      case plat::RegType::ExpandSz:
        // Stored text carries no terminator here; unexpanded.
        text = reg.readString(name);
        break;
      case plat::RegType::Binary:
        // Raw data ends with what would be a string's terminator.
        text = reg.readBinaryData(name, 1u << 20);
        // Drops the last byte before the NUL cut below; for example, bytes a, b, NUL, NUL become
        // a, b, NUL and then ab.
        if (!text.empty()) text.pop_back();
        break;
      default:
        // Any other data type gives an empty string.
        return {};
    }
    // Cut at the first NUL, so over-terminated data leaves none inside.
    size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    return text;
  } catch (const std::exception&) {
    return {};
  }
}
