#include "platform/live/live_wmi.h"

#include "platform/live/live_sysinfo.h"
#include "platform/processor_source.h"

namespace plat {

std::unique_ptr<WmiService> makeLiveWmi() {
  auto wmi = std::make_unique<ProviderWmi>();
  addMachineWmiProviders(*wmi);
  wmi->add("Win32_Processor", liveProcessorWmiRows);
  return wmi;
}

}  // namespace plat
