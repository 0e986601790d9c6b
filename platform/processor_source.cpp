/*
 * Factories for a processor source, live and from a fixture; the fixture's JSON section is not
 * read.
 */
#include "platform/processor_source.h"

#include <nlohmann/json.hpp>

namespace plat {

std::unique_ptr<ProcessorSource> makeLiveProcessorSource() { return std::make_unique<ProcessorSource>(); }

std::unique_ptr<ProcessorSource> makeFixtureProcessorSource(const nlohmann::ordered_json&) { return std::make_unique<ProcessorSource>(); }

}  // namespace plat
