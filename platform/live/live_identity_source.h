#pragma once
// This computer's identity: its configured host name, the user the process
// runs as, and addresses from its interfaces and the resolver.
#include <chrono>
#include <memory>
#include <string>

#include "platform/identity_source.h"
#include "platform/live/live_network_source.h"

namespace plat {

// Look-ups of other hosts give up after `lookupTimeout`. The host name is
// the configured one of `hostnameFile` (hostname(5)), else the running one.
std::unique_ptr<IdentitySource> makeLiveIdentitySource(std::chrono::milliseconds lookupTimeout = kHostLookupTimeout,
                                                       const std::string& hostnameFile = "/etc/hostname");

}  // namespace plat
