/*
 * Platform owns every source through PlatformSources and lets tests swap a single source while it
 * is alive. The special members are defined here, where every source type is complete, as
 * unique_ptr requires for destruction.
 */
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

PlatformSources::PlatformSources() = default;
PlatformSources::PlatformSources(PlatformSources&&) noexcept = default;
PlatformSources::~PlatformSources() = default;

Platform::Platform(PlatformSources sources) : s_(std::move(sources)) {}

Platform::~Platform() = default;

void Platform::replaceDriveSource(std::unique_ptr<DriveSource> source) { s_.drives = std::move(source); }

void Platform::replaceWmi(std::unique_ptr<WmiService> service) { s_.wmi = std::move(service); }

// Any hive other than LocalMachine replaces the user hive.
void Platform::replaceHive(Hive h, std::unique_ptr<RegistryHive> hive) {
  (h == Hive::LocalMachine ? s_.hklm : s_.hkcu) = std::move(hive);
}

// Only the local-machine hive is reset. The user hive and every other source keep what they hold.
void Platform::refresh() { s_.hklm->reset(); }

}  // namespace plat
