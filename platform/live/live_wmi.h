#pragma once
// This computer's management queries: each class answered by a provider
// function that reads the facts when asked.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/live/live_roots.h"
#include "platform/wmi.h"

namespace plat {

// Live service: each class is answered by a provider function; a class
// with no provider answers no rows.
class ProviderWmi : public WmiService {
 public:
  using Provider = std::function<std::vector<WmiRow>()>;
  void add(std::string className, Provider p);
  std::vector<WmiRow> query(std::string_view className) override;

 private:
  std::vector<std::pair<std::string, Provider>> providers_;
};

// Reads below `roots`.
std::unique_ptr<WmiService> makeLiveWmi(const LiveRoots& roots = {});

}  // namespace plat
