/*
 * Both factories return a plain DisplaySource; the fixture one ignores the section it is given.
 */
#include "platform/display_source.h"

#include <nlohmann/json.hpp>

namespace plat {

std::unique_ptr<DisplaySource> makeLiveDisplaySource() { return std::make_unique<DisplaySource>(); }

std::unique_ptr<DisplaySource> makeFixtureDisplaySource(const nlohmann::ordered_json&) { return std::make_unique<DisplaySource>(); }

}  // namespace plat
