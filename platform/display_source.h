#pragma once
#include <memory>

#include <nlohmann/json_fwd.hpp>

namespace plat {

class DisplaySource {
 public:
  virtual ~DisplaySource() = default;
};

std::unique_ptr<DisplaySource> makeLiveDisplaySource();
std::unique_ptr<DisplaySource> makeFixtureDisplaySource(const nlohmann::ordered_json& section);

}  // namespace plat
