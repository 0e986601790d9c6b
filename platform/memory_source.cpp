/*
 * Makes the memory source for the live and the fixture platform. The fixture maker is handed the
 * JSON description but does not read it.
 */
#include "platform/memory_source.h"

#include <nlohmann/json.hpp>

namespace plat {

std::unique_ptr<MemorySource> makeLiveMemorySource() { return std::make_unique<MemorySource>(); }

std::unique_ptr<MemorySource> makeFixtureMemorySource(const nlohmann::ordered_json&) { return std::make_unique<MemorySource>(); }

}  // namespace plat
