#include "platform/live_wmi.h"

namespace plat {

std::unique_ptr<WmiService> makeLiveWmi() {
  auto wmi = std::make_unique<ProviderWmi>();
  return wmi;
}

}  // namespace plat
