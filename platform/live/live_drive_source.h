#pragma once
// This computer's drives: every mounted file system that holds files of its
// own, signed as drive_map.h describes, with statvfs figures.
#include <memory>

#include "platform/drive_source.h"
#include "platform/live/live_roots.h"

namespace plat {

// Drives from the mount table of `roots.proc`, block devices below `roots.sys`.
std::unique_ptr<DriveSource> makeLiveDriveSource(const LiveRoots& roots = {});

}  // namespace plat
