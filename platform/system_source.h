#pragma once
// Clock, version record, names, environment and folders.
#include <memory>

#include <nlohmann/json_fwd.hpp>

#include "platform/datetime.h"

namespace plat {

class SystemSource {
 public:
  virtual ~SystemSource() = default;
  // Local date and time now.
  virtual DateTime now() = 0;
};

std::unique_ptr<SystemSource> makeLiveSystemSource();
// {"now": "2024-03-05 07:08:09"}
std::unique_ptr<SystemSource> makeFixtureSystemSource(const nlohmann::ordered_json& section);
// "yyyy-mm-dd hh:nn:ss" (time optional) as used in fixtures; throws DateError.
DateTime parseFixtureDateTime(const std::string& text);

}  // namespace plat
