#pragma once
// Identifies the processor the program runs on: vendor, signature, name,
// feature flags, caches, the division test and the clock measured against
// the performance counter. ReadProcessorInfo fills one TCPURecord.
#include <array>
#include <cstdint>
#include <string>

#include "platform/processor_source.h"

// CPUType values.
enum : uint8_t { cpuUnknown = 0, cpuIntel = 1, cpuCyrix = 2, cpuAMD = 3, cpuCrusoe = 4, cpuVia = 5 };
// SSE values.
enum : uint8_t { vNoSSE = 0, vSSE1 = 1, vSSE2 = 2, vSSE3 = 3 };

struct TFrequencyInfo {
  uint32_t RawFreq = 0;
  uint32_t NormFreq = 0;
  uint32_t MeasuredCycles = 0;
  uint32_t MeasuredMicroseconds = 0;
};

struct TIntelSpecific {
  uint32_t L2Cache = 0;  // extended L2 descriptor, ECX of 0x80000006
  std::array<uint8_t, 16> CacheDescriptors{};
  uint8_t BrandIndex = 0;
  uint32_t FeatureFlagsECX = 0;
  uint32_t ExFeatures = 0;
};

struct TCyrixSpecific {
  std::array<uint8_t, 4> L1CacheInfo{};
  std::array<uint8_t, 4> TLBInfo{};
};

struct TAMDSpecific {
  uint32_t ExFeatures = 0;
  uint16_t L1MByteInstructionTLB = 0, L1MByteDataTLB = 0;        // EAX of 0x80000005
  uint16_t L1KByteInstructionTLB = 0, L1KByteDataTLB = 0;        // EBX of 0x80000005
  uint32_t L1DataCache = 0, L1InstructionCache = 0;              // ECX, EDX of 0x80000005
  uint16_t L2MByteInstructionTLB = 0, L2MByteDataTLB = 0;        // EAX of 0x80000006
  uint16_t L2KByteInstructionTLB = 0, L2KByteDataTLB = 0;        // EBX of 0x80000006
  uint32_t L2Cache = 0;                                          // ECX of 0x80000006
  uint32_t AdvancedPowerManagement = 0;                          // EDX of 0x80000007
  uint8_t PhysicalAddressSize = 0, VirtualAddressSize = 0;       // AL, AH of 0x80000008
};

// Leaves 0x80000005 and 0x80000006 as the Transmeta and VIA parts keep them.
struct TCacheLeaves {
  uint16_t DataTLB = 0, InstructionTLB = 0;          // EBX high and low of 0x80000005
  uint32_t L1DataCache = 0, L1InstructionCache = 0;  // ECX, EDX of 0x80000005
  uint32_t L2Cache = 0;                              // ECX of 0x80000006
};

struct TCrusoeSpecific {
  uint32_t ExFeatures = 0;
  TCacheLeaves Caches;
  uint32_t RevisionABCD = 0, RevisionXXXX = 0;    // EBX, ECX of 0x80860001
  uint32_t Frequency = 0, CodeMorphingABCD = 0;   // EBX, ECX of 0x80860002
  uint32_t TransmetaFeatures = 0;                 // EDX of 0x80860001
  std::array<char, 64> TransmetaInformations{};   // 0x80860003 to 0x80860006
  uint32_t CurrentVoltage = 0, CurrentFrequency = 0, CurrentPerformance = 0;  // EBX, EAX, ECX of 0x80860007
};

struct TViaSpecific {
  uint32_t ExFeatures = 0;  // Centaur feature flags, EDX of 0xC0000001
  TCacheLeaves Caches;
};

struct TCPURecord {
  bool HasInstruction = false;
  bool MMX = false;
  bool ExMMX = false;
  bool _3DNow = false;
  bool Ex3DNow = false;
  uint8_t SSE = vNoSSE;
  bool IsFDIVOK = false;
  bool Is64Bits = false;
  bool HasCacheInfo = false;
  bool HasExtendedInfo = false;
  uint8_t ProcessorType = 0;
  uint8_t Family = 0;
  uint8_t ExtendedFamily = 0;
  uint8_t Model = 0;
  uint8_t ExtendedModel = 0;
  uint8_t Stepping = 0;
  uint32_t FeatureFlags = 0;
  TFrequencyInfo FrequencyInfo;
  std::array<char, 12> VendorIDString{};
  std::array<char, 10> Manufacturer{};
  std::array<char, 48> Name{};
  uint32_t L1DataCache = 0;
  uint8_t L1DataLineSize = 0, L1DataAssociativity = 0;
  uint32_t L1CodeCache = 0;
  uint8_t L1CodeLineSize = 0, L1CodeAssociativity = 0;
  uint32_t L2Cache = 0;
  uint8_t L2LineSize = 0, L2Associativity = 0;
  uint32_t L3Cache = 0;
  uint8_t L3LineSize = 0, L3Associativity = 0, L3LinesPerSector = 0;
  uint8_t CPUType = cpuUnknown;
  // The vendor part: only the one of CPUType is filled.
  TIntelSpecific IntelSpecific;
  TCyrixSpecific CyrixSpecific;
  TAMDSpecific AMDSpecific;
  TCrusoeSpecific TransmetaSpecific;
  TViaSpecific ViaSpecific;
};

// A character field up to its first NUL (all of it when there is none).
template <size_t N>
std::string fieldText(const std::array<char, N>& field) {
  size_t n = 0;
  while (n < N && field[n] != '\0') ++n;
  return std::string(field.data(), n);
}

struct TCacheInfo {
  uint8_t D;      // descriptor byte
  uint8_t Family;  // kind: 0 instruction TLB, 1 data TLB, 2 L1 code, 3 L1 data, 4 L2, 5 L3, 6 trace, 7 none/prefetch
  uint32_t Size;   // KB for caches
  uint8_t WaysOfAssoc;
  uint8_t LineSize;
  uint8_t LinePerSector;
  uint16_t Entries;  // TLB entries
};

extern const std::array<TCacheInfo, 51> IntelCacheDescriptors;

void ReadProcessorInfo(plat::ProcessorSource& cpu, TCPURecord& record);
void IdentifyProcessor(plat::ProcessorSource& cpu, TCPURecord& record);
void CompleteIntelInfo(TCPURecord& record);
void CompleteCyrixInfo(TCPURecord& record);
void CompleteAMDInfo(TCPURecord& record);
void CompleteTransmetaInfo(TCPURecord& record);
void CompleteViaInfo(TCPURecord& record);
bool CheckFDIV();
uint64_t ReadTimeStampCounter(plat::ProcessorSource& cpu);
// False when there is no performance counter, or when no round could be
// measured; `info` is then left as it was.
bool MeasureProcessorClock(plat::ProcessorSource& cpu, TFrequencyInfo& info);
// Snaps a clock in MHz to the nearest of the usual marketing figures.
int64_t NormalizeFrequency(int64_t mhz);

// Shared with the processor collector.

// Leaf 2 run as often as its first answer says; zeros when it says 0.
plat::CpuidRegs executeCacheDescriptorLeaf(plat::ProcessorSource& cpu);

// One measuring round: 50 counter ticks to align with the counter, then
// time-stamp counter cycles over 1,000 ticks, at time-critical priority
// where the system allows it. `measured` is false when the thread's
// priority could not be read, so the waiting loops did not run.
struct MeasuringRound {
  bool measured = false;
  uint64_t c0 = 0, c1 = 0;  // time-stamp counter at the window's ends
  int64_t ticks = 0;        // counter ticks in the window
};
MeasuringRound runMeasuringRound(plat::ProcessorSource& cpu);

// The stop rule of the measurement: true when each of the last three
// estimates lies within 1 MHz of their mean.
bool estimatesAgree(int64_t e1, int64_t e2, int64_t e3);
// Nearest integer, halves to even, saturated to the 64-bit range.
int64_t roundHalfEven(double value);
