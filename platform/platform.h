#pragma once
// Every fact about the computer reaches the collectors through one Platform:
// the registry, the management query service and the system calls, grouped
// by domain. A backend builds one from its own sources: the live platform
// (live/live_platform.h) answers with this Linux computer's facts; the
// fixture platform (fixture/fixture_platform.h) plays a computer described
// in JSON.
#include <memory>

#include "platform/registry.h"

namespace plat {

class WmiService;
class SystemSource;
class IdentitySource;
class MemorySource;
class DriveSource;
class DisplaySource;
class NetworkSource;
class PrinterSource;
class ProcessorSource;
class MachineSource;
class OsSource;

// What a backend hands over: one object per source, none of them null.
struct PlatformSources {
  std::unique_ptr<RegistryHive> hklm, hkcu;
  std::unique_ptr<WmiService> wmi;
  std::unique_ptr<SystemSource> system;
  std::unique_ptr<IdentitySource> identity;
  std::unique_ptr<MemorySource> memory;
  std::unique_ptr<DriveSource> drives;
  std::unique_ptr<DisplaySource> display;
  std::unique_ptr<NetworkSource> network;
  std::unique_ptr<PrinterSource> printers;
  std::unique_ptr<ProcessorSource> processor;
  std::unique_ptr<MachineSource> machine;
  std::unique_ptr<OsSource> os;
  PlatformSources();
  PlatformSources(PlatformSources&&) noexcept;
  ~PlatformSources();
};

class Platform {
 public:
  explicit Platform(PlatformSources sources);
  ~Platform();
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;

  RegistryHive& hive(Hive h) { return h == Hive::LocalMachine ? *s_.hklm : *s_.hkcu; }
  WmiService& wmi() { return *s_.wmi; }
  SystemSource& system() { return *s_.system; }
  IdentitySource& identity() { return *s_.identity; }
  MemorySource& memory() { return *s_.memory; }
  DriveSource& drives() { return *s_.drives; }
  DisplaySource& display() { return *s_.display; }
  NetworkSource& network() { return *s_.network; }
  PrinterSource& printers() { return *s_.printers; }
  ProcessorSource& processor() { return *s_.processor; }
  MachineSource& machine() { return *s_.machine; }
  OsSource& os() { return *s_.os; }

  // Tests put a source of their own in place (to inject failures).
  void replaceDriveSource(std::unique_ptr<DriveSource> source);
  void replaceWmi(std::unique_ptr<WmiService> service);
  void replaceHive(Hive h, std::unique_ptr<RegistryHive> hive);
  // Forgets facts read for an earlier scan, so the next one reads afresh.
  void refresh();

 private:
  PlatformSources s_;
};

}  // namespace plat
