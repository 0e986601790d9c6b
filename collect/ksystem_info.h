#pragma once
// The collector container: one object of each collector for one scan.
#include <memory>

#include "collect/collector.h"
#include "collect/ksi_cpu.h"
#include "collect/ksi_devices.h"
#include "collect/ksi_disk.h"
#include "collect/ksi_display.h"
#include "collect/ksi_machine.h"
#include "collect/ksi_memory.h"
#include "collect/ksi_network.h"
#include "collect/ksi_os.h"
#include "collect/ksi_printers.h"
#include "collect/ksi_software.h"
#include "collect/scan_text.h"

// The steps of a scan that go through a collector, in the driver's terms.
enum class ScanStep { Memory, OS, Disk, Network, Display, Devices, Printers, Software, Machine };

// What the scan driver needs of a container; the real one is TKSystemInfo.
class CollectorSet {
 public:
  virtual ~CollectorSet() = default;
  virtual void refresh(ScanStep step) = 0;  // GetInfo (Machine with WMI switch 1)
  virtual void write(ScanStep step, ScanText& list) = 0;  // WriteSection
};

class TKSystemInfo : public CollectorSet {
 public:
  explicit TKSystemInfo(CollectorContext& ctx);
  ~TKSystemInfo() override;

  TCPU& CPU() { return *FCPU; }
  TMemory& Memory() { return *FMemory; }
  TOperatingSystem& OS() { return *FOS; }
  TDisk& Disk() { return *FDisk; }
  TMachine& Machine() { return *FMachine; }
  TNetwork& Network() { return *FNetwork; }
  TDisplay& Display() { return *FDisplay; }
  TDevices& Devices() { return *FDevices; }
  TPrinters& Printers() { return *FPrinters; }
  TSoftware& Software() { return *FSoftware; }

  // Refreshes every collector without writing anything.
  void RefreshAll();

  void refresh(ScanStep step) override;
  void write(ScanStep step, ScanText& list) override;

 private:
  std::unique_ptr<TCPU> FCPU;
  std::unique_ptr<TMemory> FMemory;
  std::unique_ptr<TOperatingSystem> FOS;
  std::unique_ptr<TDisk> FDisk;
  std::unique_ptr<TMachine> FMachine;
  std::unique_ptr<TNetwork> FNetwork;
  std::unique_ptr<TDisplay> FDisplay;
  std::unique_ptr<TDevices> FDevices;
  std::unique_ptr<TPrinters> FPrinters;
  std::unique_ptr<TSoftware> FSoftware;
};
