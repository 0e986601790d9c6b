#pragma once
// This computer's clock, kernel version, names, environment and XDG folders.
#include <memory>

#include "platform/live/live_roots.h"
#include "platform/system_source.h"

namespace plat {

// The computer name is the configured one of `roots.hostnameFile`
// (hostname(5)), else the running host name; the login session is read
// below `roots.proc`.
std::unique_ptr<SystemSource> makeLiveSystemSource(const LiveRoots& roots = {});

}  // namespace plat
