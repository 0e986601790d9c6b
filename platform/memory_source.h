#pragma once
#include <memory>

#include <nlohmann/json_fwd.hpp>

namespace plat {

class MemorySource {
 public:
  virtual ~MemorySource() = default;
};

std::unique_ptr<MemorySource> makeLiveMemorySource();
std::unique_ptr<MemorySource> makeFixtureMemorySource(const nlohmann::ordered_json& section);

}  // namespace plat
