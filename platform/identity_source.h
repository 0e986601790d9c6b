#pragma once
// Host name and processor count of the local computer.
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace plat {

class IdentitySource {
 public:
  virtual ~IdentitySource() = default;
  // The computer's host name; nullopt when it cannot be read.
  virtual std::optional<std::string> hostName() = 0;
  // Processors on line.
  virtual int processorCount() = 0;
};

std::unique_ptr<IdentitySource> makeLiveIdentitySource();
// {"hostName": "PC01" | null, "processorCount": 4}
std::unique_ptr<IdentitySource> makeFixtureIdentitySource(const nlohmann::ordered_json& section);

}  // namespace plat
