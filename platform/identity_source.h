#pragma once
// Host name, user, addresses and processor count of the local computer.
#include <optional>
#include <string>
#include <vector>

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

}  // namespace plat
