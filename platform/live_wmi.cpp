/*
 * Builds a management service that answers only the machine providers.
 */
#include "platform/live_wmi.h"

#include "platform/live_sysinfo.h"

namespace plat {

std::unique_ptr<WmiService> makeLiveWmi() {
  auto wmi = std::make_unique<ProviderWmi>();
  addMachineWmiProviders(*wmi);
  return wmi;
}

}  // namespace plat
