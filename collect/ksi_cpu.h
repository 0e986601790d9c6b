#pragma once
// The container's processor object: signature, vendor, model name, feature
// flags, caches and clock, identified afresh by GetInfo. The CPU section of
// the scan text does not come from here but from ReadProcessorInfo.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "collect/collector.h"
#include "collect/scan_text.h"
#include "platform/processor_source.h"

class TCPUFeatures {
 public:
  explicit TCPUFeatures(CollectorContext& ctx) : ctx_(ctx) {}
  void GetInfo();

  bool SEP = false, MTRR = false, MSR = false, PSE = false, TSC = false, MCE = false, MMX = false, PAT = false;
  bool PAE = false, XSR = false, VME = false, PGE = false, CMOV = false, FPU = false, CX8 = false, SIMD = false;
  bool MCA = false, APIC = false, DE = false, PSE36 = false, SERIAL = false, _3DNOW = false, EX_3DNOW = false,
       EX_MMX = false;
  uint32_t FEAX = 0, FEBX = 0, FECX = 0, FEDX = 0;  // registers of the last leaf executed

 private:
  CollectorContext& ctx_;
};

class TCPUCache {
 public:
  explicit TCPUCache(CollectorContext& ctx) : ctx_(ctx) {}
  void GetInfo(int vendorIndex);

  int Level2 = 0, Level1 = 0, L1Data = 0, L1Code = 0;  // KB
  // As kept from the last GetInfo.
  int IntelLevel2 = 0;
  plat::CpuidRegs Descriptors;           // leaf 2
  uint32_t AMDEBX = 0, AMDECX = 0, AMDEDX = 0;  // 0x80000005, EBX halves exchanged
  uint32_t CyrixECX = 0, CyrixEBX = 0;          // 0x80000005

 private:
  CollectorContext& ctx_;
};

struct TProcessorModel {
  std::string Name;
  std::string CodeName;
  int Transistors = 0;
};

struct TProcessorVendor {
  int Index;
  const char* VendorText;
  const char* VendorEx;
  const char* Vendor;
};
extern const std::array<TProcessorVendor, 7> ProcessorVendors;

class TCPU {
 public:
  explicit TCPU(CollectorContext& ctx);
  ~TCPU();
  // Mode 1 also asks the management service for the clock and serial.
  void GetInfo(int wmiSwitch);

  int Frequency = 0;
  std::unique_ptr<TCPUFeatures> Features;
  std::string RegistryVendor;
  std::string RegistryIdentifier;
  int Count = 0;
  int Family = 0, Stepping = 0, Model = 0;
  std::string VendorID;  // the model name
  std::string Vendor;
  int ProcessorType = 0;
  int MaxStandardLeaf = 0;
  std::unique_ptr<TCPUCache> Cache;
  std::string SerialNumber;
  bool FDIVBug = false;
  std::string CPUIDVendor;
  std::string BrandString;
  int BrandIndex = 0;
  int VendorIndex = 0;
  std::string CodeName;
  int Transistors = 0;
  std::string VendorEx;

 private:
  CollectorContext& ctx_;
};

// Routines of the unit.
bool HasCPUID(plat::ProcessorSource& cpu);
plat::CpuidRegs ExecuteCPUID(plat::ProcessorSource& cpu, uint32_t leaf);
std::string ReadVendorString(plat::ProcessorSource& cpu);
std::string ReadBrandString(plat::ProcessorSource& cpu);
struct TIntelCacheDescriptors {
  int Level2 = 0;
  plat::CpuidRegs Registers;
};
TIntelCacheDescriptors ReadIntelCacheDescriptors(plat::ProcessorSource& cpu);
struct TAMDCacheInfo {
  uint32_t EBX = 0, ECX = 0, EDX = 0;
};
TAMDCacheInfo ReadAMDCacheInfo(plat::ProcessorSource& cpu);
struct TCyrixCacheInfo {
  uint32_t ECX = 0, EBX = 0;
};
TCyrixCacheInfo ReadCyrixCacheInfo(plat::ProcessorSource& cpu);
std::string ReadProcessorSerial(plat::ProcessorSource& cpu);
std::string InsertGroupDash(const std::string& text);
bool HasFDIVBug();
struct TCPUSpeed {
  uint32_t RawFreq = 0, NormFreq = 0, Cycles = 0, Microseconds = 0;
};
TCPUSpeed MeasureCPUSpeed(plat::ProcessorSource& cpu);
TProcessorModel LookupProcessorModel(int vendorIndex, int family, int model, int frequency, int level2,
                                     int processorType, int brandIndex);
