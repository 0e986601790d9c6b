#pragma once
// Every fact about the computer reaches the collectors through one Platform:
// the registry, the management query service and the system calls, grouped
// by domain. The live platform (live/live_platform.h) answers with this
// Linux computer's facts; the fixture platform (fixture/fixture_platform.h)
// plays a computer described in JSON.
#include <memory>

#include <nlohmann/json_fwd.hpp>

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
struct LiveRoots;

class Platform {
 public:
  ~Platform();
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;

  RegistryHive& hive(Hive h) { return h == Hive::LocalMachine ? *hklm_ : *hkcu_; }
  WmiService& wmi() { return *wmi_; }
  SystemSource& system() { return *system_; }
  IdentitySource& identity() { return *identity_; }
  MemorySource& memory() { return *memory_; }
  DriveSource& drives() { return *drives_; }
  DisplaySource& display() { return *display_; }
  NetworkSource& network() { return *network_; }
  PrinterSource& printers() { return *printers_; }
  ProcessorSource& processor() { return *processor_; }
  MachineSource& machine() { return *machine_; }
  OsSource& os() { return *os_; }

  // Tests put a source of their own in place (to inject failures).
  void replaceDriveSource(std::unique_ptr<DriveSource> source);
  void replaceWmi(std::unique_ptr<WmiService> service);
  void replaceHive(Hive h, std::unique_ptr<RegistryHive> hive);
  // Forgets facts read for an earlier scan, so the next one reads afresh.
  void refresh();

  friend std::unique_ptr<Platform> makeLivePlatform(const LiveRoots& roots);
  friend std::unique_ptr<Platform> makeFixturePlatform(const nlohmann::ordered_json& computer);

 private:
  Platform();
  std::unique_ptr<RegistryHive> hklm_, hkcu_;
  std::unique_ptr<WmiService> wmi_;
  std::unique_ptr<SystemSource> system_;
  std::unique_ptr<IdentitySource> identity_;
  std::unique_ptr<MemorySource> memory_;
  std::unique_ptr<DriveSource> drives_;
  std::unique_ptr<DisplaySource> display_;
  std::unique_ptr<NetworkSource> network_;
  std::unique_ptr<PrinterSource> printers_;
  std::unique_ptr<ProcessorSource> processor_;
  std::unique_ptr<MachineSource> machine_;
  std::unique_ptr<OsSource> os_;
};

}  // namespace plat
