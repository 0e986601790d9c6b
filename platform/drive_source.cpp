#include "platform/drive_source.h"

#include <nlohmann/json.hpp>

namespace plat {

std::unique_ptr<DriveSource> makeLiveDriveSource() { return std::make_unique<DriveSource>(); }

std::unique_ptr<DriveSource> makeFixtureDriveSource(const nlohmann::ordered_json&) { return std::make_unique<DriveSource>(); }

}  // namespace plat
