#pragma once
// Every fact about the computer reaches the collectors through one Platform:
// the registry, the management query service and the system calls, grouped
// by domain. The live platform answers with this Linux computer's facts;
// the fixture platform plays a computer described in JSON.
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/live/live_roots.h"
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

  bool isFixture() const { return fixture_; }
  // Tests put a drive source of their own in place (to inject failures).
  void replaceDriveSource(std::unique_ptr<DriveSource> source);
  // Forgets facts read for an earlier scan, so the next one reads afresh.
  void refresh();

  friend std::unique_ptr<Platform> makeLivePlatform(const LiveRoots& roots);
  friend std::unique_ptr<Platform> makeFixturePlatform(const nlohmann::ordered_json& computer);

 private:
  Platform();
  bool fixture_ = false;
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

std::unique_ptr<Platform> makeLivePlatform(const LiveRoots& roots = {});
std::unique_ptr<Platform> makeFixturePlatform(const nlohmann::ordered_json& computer);
// Reads a fixture computer from a JSON file; throws std::runtime_error.
std::unique_ptr<Platform> loadFixturePlatform(const std::string& path);

// Registry description in fixtures: an object whose keys are key paths
// (created in the order given) and whose values are
//   {"values": {"Name": "text" | 12 | {"type": "sz|expand_sz|dword|binary|
//     multi_sz|other", "data": "..." | 12 | ["a","b"], "hex": "41 00",
//     "fail": "message"}}, "openable": false, "writable": false}
void loadRegistryJson(RegKey& root, const nlohmann::ordered_json& keys);
// The parts of the live HKEY_LOCAL_MACHINE, each read from this computer
// when first reached.
void addLiveLocalMachineParts(LazyHive& hive, const LiveRoots& roots);

}  // namespace plat
