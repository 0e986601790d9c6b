#pragma once
// This computer's network: the system resolver, bounded in time, and the
// interfaces as adapters.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/live/live_roots.h"
#include "platform/network_source.h"

namespace plat {

// A name server that does not answer must not hold up a scan.
constexpr std::chrono::milliseconds kHostLookupTimeout{2000};

// The IPv4 addresses of a host name from the system resolver, in resolver
// order, duplicates left out; nullopt when the name does not resolve or the
// resolver has not answered within `timeout`.
std::optional<std::vector<std::string>> lookupIPv4(const std::string& name,
                                                   std::chrono::milliseconds timeout = kHostLookupTimeout);

// The IPv4 addresses of a host name as the look-ups of this platform give
// them: one of this computer's own names (isOwnHostName with
// `hostnameFile`) stands for the addresses of its interfaces, else for
// what the resolver gives for the running host name; any other name is
// looked up.
std::optional<std::vector<std::string>> hostAddresses(const std::string& name, const std::string& hostnameFile,
                                                      std::chrono::milliseconds timeout = kHostLookupTimeout);

// Adapters are read below `roots.sys`.
std::unique_ptr<NetworkSource> makeLiveNetworkSource(std::chrono::milliseconds lookupTimeout = kHostLookupTimeout,
                                                     const LiveRoots& roots = {});

// Live adapters, for the adapter-status service and the tests: interfaces
// that are up, not loopback and have a 6-byte hardware address, in index order,
// from the network class below `roots.sys`.
struct LiveAdapter {
  std::string name;
  uint8_t mac[6] = {};
};
std::vector<LiveAdapter> liveLanaAdapters(const LiveRoots& roots = {});
// The IPv4 addresses of the interfaces that are up and not loopback, in
// interface-list order.
std::vector<std::string> liveInterfaceAddresses();

}  // namespace plat
