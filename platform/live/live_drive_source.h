#pragma once
// This computer's drives: every mounted file system that holds files of its
// own, signed as drive_map.h describes, with statvfs figures.
#include <memory>
#include <string>

#include "platform/drive_source.h"

namespace plat {

// Drives from the mount table at `mountInfoPath`.
std::unique_ptr<DriveSource> makeLiveDriveSource(const std::string& mountInfoPath = "/proc/self/mountinfo");

}  // namespace plat
