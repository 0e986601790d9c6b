/*
 * Owns one collector of each kind for a scan and passes calls on to them. RefreshAll runs every
 * GetInfo in a fixed order. refresh and write serve one ScanStep at a time for the scan driver,
 * calling the matching collector's GetInfo or WriteSection. The CPU collector has no ScanStep, so
 * only RefreshAll refreshes it.
 */
#include "collect/ksystem_info.h"

TKSystemInfo::TKSystemInfo(CollectorContext& ctx)
    : FCPU(std::make_unique<TCPU>(ctx)),
      FMemory(std::make_unique<TMemory>(ctx)),
      FOS(std::make_unique<TOperatingSystem>(ctx)),
      FDisk(std::make_unique<TDisk>(ctx)),
      FMachine(std::make_unique<TMachine>(ctx)),
      FNetwork(std::make_unique<TNetwork>(ctx)),
      FDisplay(std::make_unique<TDisplay>(ctx)),
      FDevices(std::make_unique<TDevices>(ctx)),
      FPrinters(std::make_unique<TPrinters>(ctx)),
      FSoftware(std::make_unique<TSoftware>(ctx)) {}

// Members would otherwise be destroyed in reverse declaration order; the explicit resets make it
// declaration order.
TKSystemInfo::~TKSystemInfo() {
  // Freed in field order.
  FCPU.reset();
  FMemory.reset();
  FOS.reset();
  FDisk.reset();
  FMachine.reset();
  FNetwork.reset();
  FDisplay.reset();
  FDevices.reset();
  FPrinters.reset();
  FSoftware.reset();
}

// Devices are refreshed first, and the OS collector runs before the drive lookup below, which
// reads its Folders.
void TKSystemInfo::RefreshAll() {
  FDevices->GetInfo();
  FCPU->GetInfo(0);
  FMemory->GetInfo();
  FOS->GetInfo();
  FDisk->GetInfo();
  // The drive of the Windows folder (the "C:" of "C:\WINDOWS").
  for (const auto& line : FOS->Folders)
    if (line.rfind("Windows=", 0) == 0) {
      // Takes the two characters after the 8-character Windows= prefix, so Windows=C:\WINDOWS
      // gives C:.
      FDisk->setDrive(line.substr(8, 2));
      break;
    }
  FMachine->GetInfo(0);
  FNetwork->GetInfo();
  FDisplay->GetInfo();
  FPrinters->GetInfo();
  FSoftware->GetInfo();
}

void TKSystemInfo::refresh(ScanStep step) {
  switch (step) {
    case ScanStep::Memory: FMemory->GetInfo(); break;
    case ScanStep::OS: FOS->GetInfo(); break;
    case ScanStep::Disk: FDisk->GetInfo(); break;
    case ScanStep::Network: FNetwork->GetInfo(); break;
    case ScanStep::Display: FDisplay->GetInfo(); break;
    case ScanStep::Devices: FDevices->GetInfo(); break;
    case ScanStep::Printers: FPrinters->GetInfo(); break;
    case ScanStep::Software: FSoftware->GetInfo(); break;
    // Machine uses switch 1 here, where RefreshAll uses 0.
    case ScanStep::Machine: FMachine->GetInfo(1); break;
  }
}

void TKSystemInfo::write(ScanStep step, ScanText& list) {
  switch (step) {
    case ScanStep::Memory: FMemory->WriteSection(list); break;
    case ScanStep::OS: FOS->WriteSection(list); break;
    case ScanStep::Disk: FDisk->WriteSection(list); break;
    case ScanStep::Network: FNetwork->WriteSection(list); break;
    case ScanStep::Display: FDisplay->WriteSection(list); break;
    case ScanStep::Devices: FDevices->WriteSection(list); break;
    case ScanStep::Printers: FPrinters->WriteSection(list); break;
    case ScanStep::Software: FSoftware->WriteSection(list); break;
    case ScanStep::Machine: FMachine->WriteSection(list); break;
  }
}
