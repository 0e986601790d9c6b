/*
 * Makes the network source for the live and the fixture platform. The fixture maker is handed the
 * JSON description but does not read it.
 */
#include "platform/network_source.h"

#include <nlohmann/json.hpp>

namespace plat {

std::unique_ptr<NetworkSource> makeLiveNetworkSource() { return std::make_unique<NetworkSource>(); }

std::unique_ptr<NetworkSource> makeFixtureNetworkSource(const nlohmann::ordered_json&) { return std::make_unique<NetworkSource>(); }

}  // namespace plat
