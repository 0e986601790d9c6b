#pragma once
#include <memory>

#include <nlohmann/json_fwd.hpp>

namespace plat {

class DriveSource {
 public:
  virtual ~DriveSource() = default;
};

std::unique_ptr<DriveSource> makeLiveDriveSource();
std::unique_ptr<DriveSource> makeFixtureDriveSource(const nlohmann::ordered_json& section);

}  // namespace plat
