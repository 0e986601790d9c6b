#pragma once
#include <memory>

#include <nlohmann/json_fwd.hpp>

namespace plat {

class ProcessorSource {
 public:
  virtual ~ProcessorSource() = default;
};

std::unique_ptr<ProcessorSource> makeLiveProcessorSource();
std::unique_ptr<ProcessorSource> makeFixtureProcessorSource(const nlohmann::ordered_json& section);

}  // namespace plat
