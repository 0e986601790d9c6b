#pragma once
// Host name, user, addresses and processor count of the local computer.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/network_source.h"

namespace plat {

class IdentitySource {
 public:
  virtual ~IdentitySource() = default;
  // The computer's host name; nullopt when it cannot be read.
  virtual std::optional<std::string> hostName() = 0;
  // Processors on line.
  virtual int processorCount() = 0;
  // Name of the user the process runs as; nullopt when there is none.
  virtual std::optional<std::string> userName() = 0;
  // IPv4 addresses of a host in dotted decimal, in the resolver's order;
  // nullopt when the network stack or the name resolution fails.
  virtual std::optional<std::vector<std::string>> ipv4Addresses(const std::string& host) = 0;
};

// Look-ups of other hosts give up after `lookupTimeout`. The host name is
// the configured one of `hostnameFile` (hostname(5)), else the running one.
std::unique_ptr<IdentitySource> makeLiveIdentitySource(std::chrono::milliseconds lookupTimeout = kHostLookupTimeout,
                                                       const std::string& hostnameFile = "/etc/hostname");
// {"hostName": "PC01" | null, "processorCount": 4, "userName": "joe" | null,
//  "addresses": {"PC01": ["192.0.2.7", "10.0.0.1"], "other": null} | null}
// A host missing from "addresses" does not resolve; null "addresses" is a
// network stack that does not start.
std::unique_ptr<IdentitySource> makeFixtureIdentitySource(const nlohmann::ordered_json& section);

}  // namespace plat
