/*
 * Answers management queries from a list of per-class provider functions, so each query reads its
 * rows only when it is asked. The live service registers the machine providers first and then a
 * processor provider.
 */
#include "platform/live/live_wmi.h"

#include "platform/common/text.h"
#include "platform/live/live_processor_source.h"
#include "platform/live/live_sysinfo.h"

namespace plat {

void ProviderWmi::add(std::string className, Provider p) {
  providers_.emplace_back(std::move(className), std::move(p));
}

std::vector<WmiRow> ProviderWmi::query(std::string_view className) {
  // A linear search in the order the providers were added. The first provider whose name matches
  // answers, so a later add under the same name is never reached.
  for (const auto& [name, provider] : providers_)
    if (sameText(name, className)) return provider();
  return {};
}

std::unique_ptr<WmiService> makeLiveWmi(const LiveRoots& roots) {
  auto wmi = std::make_unique<ProviderWmi>();
  addMachineWmiProviders(*wmi, roots);
  // roots is captured by value, so the provider still holds the folders after this call returns.
  wmi->add("Win32_Processor", [roots] { return liveProcessorWmiRows(roots); });
  return wmi;
}

}  // namespace plat
