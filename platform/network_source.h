#pragma once
#include <memory>

#include <nlohmann/json_fwd.hpp>

namespace plat {

class NetworkSource {
 public:
  virtual ~NetworkSource() = default;
};

std::unique_ptr<NetworkSource> makeLiveNetworkSource();
std::unique_ptr<NetworkSource> makeFixtureNetworkSource(const nlohmann::ordered_json& section);

}  // namespace plat
