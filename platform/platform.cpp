#include "platform/platform.h"

#include "platform/display_source.h"
#include "platform/drive_source.h"
#include "platform/identity_source.h"
#include "platform/machine_source.h"
#include "platform/memory_source.h"
#include "platform/network_source.h"
#include "platform/os_source.h"
#include "platform/printer_source.h"
#include "platform/processor_source.h"
#include "platform/system_source.h"
#include "platform/wmi.h"

namespace plat {

Platform::Platform() = default;
Platform::~Platform() = default;

void Platform::replaceDriveSource(std::unique_ptr<DriveSource> source) { drives_ = std::move(source); }

void Platform::replaceWmi(std::unique_ptr<WmiService> service) { wmi_ = std::move(service); }

void Platform::replaceHive(Hive h, std::unique_ptr<RegistryHive> hive) {
  (h == Hive::LocalMachine ? hklm_ : hkcu_) = std::move(hive);
}

void Platform::refresh() {
  if (auto* lazy = dynamic_cast<LazyHive*>(hklm_.get())) lazy->reset();
}

}  // namespace plat
