/*
 * Identifies the processor through CPUID and measures its clock. IdentifyProcessor reads the
 * vendor string from leaf 0 and hands the record to one vendor routine for the extended and
 * vendor-range leaves. It runs the standard leaves when that routine returns Next::StandardLeaves,
 * then calls the vendor's Complete routine to turn raw registers into manufacturer, name, cache
 * sizes and feature flags. MeasureProcessorClock compares time-stamp-counter cycles with
 * performance-counter time over repeated rounds until three estimates agree, and ReadProcessorInfo
 * runs both steps.
 */
#include "collect/processor_identification.h"

#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>

using plat::CpuidRegs;
using plat::ProcessorSource;

// Rows of kinds 2 to 5 carry the cache figures; the others (TLBs, trace
// cache, prefetch, none) are listed for completeness and change nothing.
const std::array<TCacheInfo, 51> IntelCacheDescriptors = {{
    {0x00, 7, 0, 0, 0, 0, 0},      {0x01, 0, 0, 4, 0, 0, 32},     {0x02, 0, 0, 0, 0, 0, 2},
    {0x03, 1, 0, 4, 0, 0, 64},     {0x04, 1, 0, 4, 0, 0, 8},      {0x06, 2, 8, 4, 32, 0, 0},
    {0x08, 2, 16, 4, 32, 0, 0},    {0x0A, 3, 8, 2, 32, 0, 0},     {0x0C, 3, 16, 4, 32, 0, 0},
    {0x22, 5, 512, 4, 64, 2, 0},   {0x23, 5, 1024, 8, 64, 2, 0},  {0x25, 5, 2048, 8, 64, 2, 0},
    {0x29, 5, 4096, 8, 64, 2, 0},  {0x2C, 3, 32, 8, 64, 0, 0},    {0x30, 2, 32, 8, 64, 0, 0},
    {0x40, 7, 0, 0, 0, 0, 0},      {0x41, 4, 128, 4, 32, 0, 0},   {0x42, 4, 256, 4, 32, 0, 0},
    {0x43, 4, 512, 4, 32, 0, 0},   {0x44, 4, 1024, 4, 32, 0, 0},  {0x45, 4, 2048, 4, 32, 0, 0},
    {0x50, 0, 0, 0, 0, 0, 64},     {0x51, 0, 0, 0, 0, 0, 128},    {0x52, 0, 0, 0, 0, 0, 256},
    {0x5B, 1, 0, 0, 0, 0, 64},     {0x5C, 1, 0, 0, 0, 0, 128},    {0x5D, 1, 0, 0, 0, 0, 256},
    {0x60, 3, 16, 8, 64, 0, 0},    {0x66, 3, 8, 4, 64, 0, 0},     {0x67, 3, 16, 4, 64, 0, 0},
    {0x68, 3, 32, 4, 64, 0, 0},    {0x70, 6, 12, 8, 0, 0, 0},     {0x71, 6, 16, 8, 0, 0, 0},
    {0x72, 6, 32, 8, 0, 0, 0},     {0x78, 4, 1024, 4, 64, 0, 0},  {0x79, 4, 128, 8, 64, 2, 0},
    {0x7A, 4, 256, 8, 64, 2, 0},   {0x7B, 4, 512, 8, 64, 2, 0},   {0x7C, 4, 1024, 8, 64, 2, 0},
    {0x7D, 4, 2048, 8, 64, 0, 0},  {0x7F, 4, 512, 2, 64, 0, 0},   {0x82, 4, 256, 8, 32, 0, 0},
    {0x83, 4, 512, 8, 32, 0, 0},   {0x84, 4, 1024, 8, 32, 0, 0},  {0x85, 4, 2048, 8, 32, 0, 0},
    {0x86, 4, 512, 4, 64, 0, 0},   {0x87, 4, 1024, 8, 64, 0, 0},  {0xB0, 0, 0, 4, 0, 0, 128},
    {0xB3, 1, 0, 4, 0, 0, 128},    {0xF0, 7, 0, 0, 0, 0, 0},      {0xF1, 7, 0, 0, 0, 0, 0},
}};

namespace {

// Leaves from here up form the extended range; its eax gives the highest extended leaf, the maxExt
// each vendor routine checks before reading a leaf.
constexpr uint32_t kExtBase = 0x80000000u;
constexpr uint32_t kBrandFirst = 0x80000002u;
// Bases of the Transmeta and Centaur leaf ranges; as with kExtBase, reading the base leaf gives
// the highest leaf of that range in eax.
constexpr uint32_t kTransmetaBase = 0x80860000u;
constexpr uint32_t kCentaurBase = 0xC0000000u;

constexpr uint32_t bit(uint32_t value, int n) { return (value >> n) & 1u; }
// Extracts count bits starting at bit lo, for example bits(0x0673, 8, 4) = 6; count must stay
// below 32 because 1u << 32 is undefined, and every call here uses 16 at most.
constexpr uint32_t bits(uint32_t value, int lo, int count) { return (value >> lo) & ((1u << count) - 1u); }

template <size_t N>
void setText(std::array<char, N>& field, const std::string& text) {
  // The field is zeroed first so a shorter text ends in NUL; a text of N characters or more fills
  // the field and leaves no NUL.
  field.fill('\0');
  std::memcpy(field.data(), text.data(), std::min(N, text.size()));
}

// Four registers as 16 characters, each register little-endian.
void putRegisters(char* dst, const CpuidRegs& r) {
  // For example, eax = 0x44434241 puts bytes 0x41, 0x42, 0x43, 0x44 in dst[0..3]; dst must hold 16
  // bytes.
  const uint32_t regs[4] = {r.eax, r.ebx, r.ecx, r.edx};
  for (int i = 0; i < 4; ++i)
    for (int b = 0; b < 4; ++b) dst[i * 4 + b] = static_cast<char>((regs[i] >> (8 * b)) & 0xFF);
}

void putRegister(char* dst, uint32_t reg) {
  for (int b = 0; b < 4; ++b) dst[b] = static_cast<char>((reg >> (8 * b)) & 0xFF);
}

std::string withNumber(const char* before, int n, const char* after) {
  return before + std::to_string(n) + after;
}

// The brand-string leaves into Name, as far as the highest extended leaf reaches.
void readBrandLeaves(ProcessorSource& cpu, TCPURecord& r, uint32_t maxExt) {
  // Leaf kBrandFirst + i fills bytes 16*i to 16*i+15 of Name; a leaf above maxExt is skipped and
  // leaves those bytes as they were.
  for (uint32_t i = 0; i < 3; ++i)
    if (maxExt >= kBrandFirst + i) putRegisters(r.Name.data() + 16 * i, cpu.cpuid(kBrandFirst + i));
}

void readSignature(TCPURecord& r, uint32_t eax, int typeBits) {
  // eax holds stepping in bits 0-3, model in 4-7, family in 8-11 and the type from bit 12,
  // typeBits wide; for example, eax 0x0673 gives type 0, family 6, model 7 and stepping 3.
  r.ProcessorType = static_cast<uint8_t>(bits(eax, 12, typeBits));
  r.Family = static_cast<uint8_t>(bits(eax, 8, 4));
  r.Model = static_cast<uint8_t>(bits(eax, 4, 4));
  r.Stepping = static_cast<uint8_t>(bits(eax, 0, 4));
}

void readCacheLeaves(ProcessorSource& cpu, TCPURecord& r, uint32_t maxExt, TCacheLeaves& caches) {
  if (maxExt >= kExtBase + 5) {
    r.HasCacheInfo = true;
    CpuidRegs c = cpu.cpuid(kExtBase + 5);
    // The two TLB counts share ebx: the high half goes to the data TLB and the low half to the
    // instruction TLB.
    caches.DataTLB = static_cast<uint16_t>(c.ebx >> 16);
    caches.InstructionTLB = static_cast<uint16_t>(c.ebx);
    caches.L1DataCache = c.ecx;
    caches.L1InstructionCache = c.edx;
  }
  if (maxExt >= kExtBase + 6) caches.L2Cache = cpu.cpuid(kExtBase + 6).ecx;
}

// Tells IdentifyProcessor whether readStandardLeaves must still run (StandardLeaves) or the vendor
// routine has read all it uses (Complete).
enum class Next { StandardLeaves, Complete };

Next identifyIntel(ProcessorSource& cpu, TCPURecord& r) {
  uint32_t maxExt = cpu.cpuid(kExtBase).eax;
  // Bit 31 must be set, so a maxExt outside the extended range is ignored; this routine always
  // returns StandardLeaves, so family, model and features then come from leaf 1.
  if ((maxExt & 0x80000000u) && maxExt >= kExtBase + 1) {
    r.HasExtendedInfo = true;
    r.IntelSpecific.ExFeatures = cpu.cpuid(kExtBase + 1).edx;
    readBrandLeaves(cpu, r, maxExt);
    // Kept raw here; CompleteIntelInfo decodes it in the level-2 layout and prefers it over the
    // descriptor rows.
    if (maxExt >= kExtBase + 6) r.IntelSpecific.L2Cache = cpu.cpuid(kExtBase + 6).ecx;
  }
  return Next::StandardLeaves;
}

Next identifyAMD(ProcessorSource& cpu, TCPURecord& r, uint32_t maxStd) {
  // With no leaf 1, readStandardLeaves also returns at once, so the record keeps only the vendor
  // string and Family 4.
  if (maxStd < 1) return Next::StandardLeaves;
  r.FeatureFlags = cpu.cpuid(1).edx;
  uint32_t maxExt = cpu.cpuid(kExtBase).eax;
  // maxExt 0 falls back to leaf 1. A nonzero value below kExtBase + 1 stops without any signature:
  // for example, maxExt 0x80000000 leaves Family at 4, and amdName then gives the Am486 text.
  if (maxExt == 0) return Next::StandardLeaves;
  if (maxExt < kExtBase + 1) return Next::Complete;
  r.HasExtendedInfo = true;
  CpuidRegs e1 = cpu.cpuid(kExtBase + 1);
  // The signature comes from the extended leaf; unlike readSignature, this also keeps the extended
  // family (bits 20-27) and the extended model (bits 16-19).
  r.Family = static_cast<uint8_t>(bits(e1.eax, 8, 4));
  r.ExtendedFamily = static_cast<uint8_t>(bits(e1.eax, 20, 8));
  r.Model = static_cast<uint8_t>(bits(e1.eax, 4, 4));
  r.ExtendedModel = static_cast<uint8_t>(bits(e1.eax, 16, 4));
  r.Stepping = static_cast<uint8_t>(bits(e1.eax, 0, 4));
  auto& amd = r.AMDSpecific;
  amd.ExFeatures = e1.edx;
  readBrandLeaves(cpu, r, maxExt);
  if (maxExt >= kExtBase + 5) {
    r.HasCacheInfo = true;
    CpuidRegs c = cpu.cpuid(kExtBase + 5);
    amd.L1MByteInstructionTLB = static_cast<uint16_t>(c.eax >> 16);
    amd.L1MByteDataTLB = static_cast<uint16_t>(c.eax);
    amd.L1KByteInstructionTLB = static_cast<uint16_t>(c.ebx >> 16);
    amd.L1KByteDataTLB = static_cast<uint16_t>(c.ebx);
    amd.L1DataCache = c.ecx;
    amd.L1InstructionCache = c.edx;
  }
  if (maxExt >= kExtBase + 6) {
    CpuidRegs c = cpu.cpuid(kExtBase + 6);
    amd.L2MByteInstructionTLB = static_cast<uint16_t>(c.eax >> 16);
    amd.L2MByteDataTLB = static_cast<uint16_t>(c.eax);
    amd.L2KByteInstructionTLB = static_cast<uint16_t>(c.ebx >> 16);
    amd.L2KByteDataTLB = static_cast<uint16_t>(c.ebx);
    amd.L2Cache = c.ecx;
  }
  if (maxExt >= kExtBase + 7) amd.AdvancedPowerManagement = cpu.cpuid(kExtBase + 7).edx;
  if (maxExt >= kExtBase + 8) {
    uint32_t eax = cpu.cpuid(kExtBase + 8).eax;
    // The low byte is the physical address width and the next byte the virtual address width.
    amd.PhysicalAddressSize = static_cast<uint8_t>(eax);
    amd.VirtualAddressSize = static_cast<uint8_t>(eax >> 8);
  }
  return Next::Complete;
}

Next identifyCyrix(ProcessorSource& cpu, TCPURecord& r) {
  uint32_t maxExt = cpu.cpuid(kExtBase).eax;
  // Same fallback rule as the AMD routine, but maxStd is not consulted, and the features come from
  // the extended leaf's edx rather than leaf 1.
  if (maxExt == 0) return Next::StandardLeaves;
  if (maxExt < kExtBase + 1) return Next::Complete;
  r.HasExtendedInfo = true;
  CpuidRegs e1 = cpu.cpuid(kExtBase + 1);
  readSignature(r, e1.eax, 4);
  r.FeatureFlags = e1.edx;
  readBrandLeaves(cpu, r, maxExt);
  if (maxExt >= kExtBase + 5) {
    r.HasCacheInfo = true;
    CpuidRegs c = cpu.cpuid(kExtBase + 5);
    // The register bytes are stored in order and not decoded further.
    putRegister(reinterpret_cast<char*>(r.CyrixSpecific.L1CacheInfo.data()), c.ecx);
    putRegister(reinterpret_cast<char*>(r.CyrixSpecific.TLBInfo.data()), c.ebx);
  }
  return Next::Complete;
}

Next identifyTransmeta(ProcessorSource& cpu, TCPURecord& r, uint32_t maxStd) {
  // Leaf 1 is read here directly, because this routine always returns Complete.
  if (maxStd >= 1) {
    CpuidRegs s1 = cpu.cpuid(1);
    r.FeatureFlags = s1.edx;
    readSignature(r, s1.eax, 2);
  }
  auto& tm = r.TransmetaSpecific;
  CpuidRegs e0 = cpu.cpuid(kExtBase);
  uint32_t maxExt = e0.eax;
  if (maxExt != 0) {
    r.HasExtendedInfo = true;
    // The vendor string from leaf kExtBase goes into the first 12 bytes of Name; brand leaves,
    // when present, then overwrite them.
    putRegister(r.Name.data(), e0.ebx);
    putRegister(r.Name.data() + 4, e0.edx);
    putRegister(r.Name.data() + 8, e0.ecx);
    if (maxExt >= kExtBase + 1) tm.ExFeatures = cpu.cpuid(kExtBase + 1).edx;
    readBrandLeaves(cpu, r, maxExt);
    readCacheLeaves(cpu, r, maxExt, tm.Caches);
  }
  uint32_t maxTm = cpu.cpuid(kTransmetaBase).eax;
  if (maxTm != 0) {
    if (maxTm >= kTransmetaBase + 1) {
      CpuidRegs c = cpu.cpuid(kTransmetaBase + 1);
      tm.RevisionABCD = c.ebx;
      tm.RevisionXXXX = c.ecx;
      tm.TransmetaFeatures = c.edx;
    }
    if (maxTm >= kTransmetaBase + 2) {
      CpuidRegs c = cpu.cpuid(kTransmetaBase + 2);
      tm.Frequency = c.ebx;
      tm.CodeMorphingABCD = c.ecx;
    }
    // Up to four leaves of 16 bytes each fill TransmetaInformations at offsets 0, 16, 32 and 48,
    // stopping at maxTm.
    for (uint32_t i = 0; i < 4; ++i)
      if (maxTm >= kTransmetaBase + 3 + i)
        putRegisters(tm.TransmetaInformations.data() + 16 * i, cpu.cpuid(kTransmetaBase + 3 + i));
    // Needs both the leaf and bit 1 of the features read from kTransmetaBase + 1; without that
    // leaf, TransmetaFeatures stays 0 and this step is skipped.
    if (maxTm >= kTransmetaBase + 7 && bit(tm.TransmetaFeatures, 1)) {
      CpuidRegs c = cpu.cpuid(kTransmetaBase + 7);
      tm.CurrentVoltage = c.ebx;
      tm.CurrentFrequency = c.eax;
      tm.CurrentPerformance = c.ecx;
    }
  }
  return Next::Complete;
}

Next identifyVia(ProcessorSource& cpu, TCPURecord& r) {
  uint32_t maxExt = cpu.cpuid(kExtBase).eax;
  if (maxExt == 0) return Next::StandardLeaves;
  auto& via = r.ViaSpecific;
  if (maxExt >= kExtBase + 1) {
    r.HasExtendedInfo = true;
    CpuidRegs e1 = cpu.cpuid(kExtBase + 1);
    readSignature(r, e1.eax, 2);
    r.FeatureFlags = e1.edx;
    readBrandLeaves(cpu, r, maxExt);
    readCacheLeaves(cpu, r, maxExt, via.Caches);
  }
  // Read only when the Centaur range reports leaf kCentaurBase + 1; this line is reached even when
  // the extended range ends below kExtBase + 1.
  if (cpu.cpuid(kCentaurBase).eax >= kCentaurBase + 1) via.ExFeatures = cpu.cpuid(kCentaurBase + 1).edx;
  return Next::Complete;
}

void readStandardLeaves(ProcessorSource& cpu, TCPURecord& r, uint32_t maxStd) {
  if (maxStd < 1) return;
  CpuidRegs s1 = cpu.cpuid(1);
  r.FeatureFlags = s1.edx;
  // Set for every vendor that reaches this point, though only intelName reads it.
  r.IntelSpecific.BrandIndex = static_cast<uint8_t>(s1.ebx);
  readSignature(r, s1.eax, 2);
  // The ECX features and the cache descriptor leaf are kept only for Intel.
  if (r.CPUType != cpuIntel) return;
  r.IntelSpecific.FeatureFlagsECX = s1.ecx;
  if (maxStd >= 2) {
    r.HasCacheInfo = true;
    CpuidRegs d = executeCacheDescriptorLeaf(cpu);
    // Stores the 16 descriptor bytes, with eax's low byte first; CompleteIntelInfo looks up each
    // nonzero byte in IntelCacheDescriptors.
    putRegisters(reinterpret_cast<char*>(r.IntelSpecific.CacheDescriptors.data()), d);
  }
}

// The AMD layouts of a cache descriptor.
struct CacheFigures {
  uint32_t size;
  uint8_t associativity, lineSize;
};
CacheFigures level1Descriptor(uint32_t d) {
  // Size is in bits 24-31, associativity in 16-23 and line size in 0-7; for example, 0x40020140
  // gives 64, 2 and 64.
  return {bits(d, 24, 8), static_cast<uint8_t>(bits(d, 16, 8)), static_cast<uint8_t>(bits(d, 0, 8))};
}
CacheFigures level2Descriptor(uint32_t d) {
  // Size is in bits 16-31, associativity in 12-15 and line size in 0-7; for example, 0x02006140
  // gives 512, 6 and 64.
  return {bits(d, 16, 16), static_cast<uint8_t>(bits(d, 12, 4)), static_cast<uint8_t>(bits(d, 0, 8))};
}

// Takes the raw registers in the AMD layouts and overwrites all nine L1 and L2 fields, replacing
// any earlier values.
void setCachesFromDescriptors(TCPURecord& r, uint32_t l1Data, uint32_t l1Code, uint32_t l2) {
  CacheFigures d = level1Descriptor(l1Data), c = level1Descriptor(l1Code), s = level2Descriptor(l2);
  r.L1DataCache = d.size;
  r.L1DataAssociativity = d.associativity;
  r.L1DataLineSize = d.lineSize;
  r.L1CodeCache = c.size;
  r.L1CodeAssociativity = c.associativity;
  r.L1CodeLineSize = c.lineSize;
  r.L2Cache = s.size;
  r.L2Associativity = s.associativity;
  r.L2LineSize = s.lineSize;
}

uint8_t sseLevel(uint32_t features, bool sse3) {
  // Checks bit 25 and then bit 26 of the features; sse3 counts only when both are set, so both
  // bits with sse3 false give vSSE2.
  if (!bit(features, 25)) return vNoSSE;
  if (!bit(features, 26)) return vSSE1;
  return sse3 ? vSSE3 : vSSE2;
}

std::string intelName(const TCPURecord& r) {
  const uint8_t brand = r.IntelSpecific.BrandIndex;
  // Chosen by family, then model. Models 5 to 7 of family 6 also read L2Cache, so the cache
  // figures must be set before this runs. Model 8 and family 15 go by BrandIndex.
  switch (r.Family) {
    case 4:
      switch (r.Model) {
        case 1: return "Intel 486DX Processor";
        case 2: return "Intel 486SX Processor";
        case 3: return "Intel DX2 Processor";
        case 5: return "Intel SX2 Processor";
        case 7: return "Write-Back Enhanced Intel DX2 Processor";
        case 8: return "Intel DX4 Processor";
        default: return "Intel 486 Processor";
      }
    case 5: return "Pentium";
    case 6:
      switch (r.Model) {
        case 1: return "Pentium Pro";
        case 3: return "Pentium II";
        case 5:
          if (r.L2Cache == 0) return "Celeron";
          if (r.L2Cache == 1024 || r.L2Cache == 2048) return "Pentium II Xeon";
          return "Pentium II";
        case 6: return (r.L2Cache == 0 || r.L2Cache == 128) ? "Celeron" : "Pentium II";
        case 7: return (r.L2Cache == 1024 || r.L2Cache == 2048) ? "Pentium III Xeon" : "Pentium III";
        case 8:
          if (brand == 1) return "Celeron";
          if (brand == 3) return "Pentium III Xeon";
          return "Pentium III";
        case 10: return "Pentium III Xeon";
        case 11: return "Pentium III";
        default: return withNumber("P6 (Model ", r.Model, ")");
      }
    case 15:
      if (brand == 1) return "Celeron";
      if (brand == 14) return "Xeon";
      return "Pentium 4";
    // Any other family gives P plus its number; for example, family 7 gives P7.
    default: return withNumber("P", r.Family, "");
  }
}

std::string amdName(const TCPURecord& r) {
  // The platform's code page is UTF-8: "\u00AE" is the registered sign,
  // "\u2122" the trade mark sign.
  switch (r.Family) {
    case 4: return "Am486(R) or Am5x86";
    case 5:
      switch (r.Model) {
        case 0: return "AMD-K5 (Model 0)";
        case 1: return "AMD-K5 (Model 1)";
        case 2: return "AMD-K5 (Model 2)";
        case 3: return "AMD-K5 (Model 3)";
        case 6: return "AMD-K6\u00AE (Model 6)";
        case 7: return "AMD-K6\u00AE (Model 7)";
        case 8: return "AMD-K6\u00AE-2 (Model 8)";
        case 9: return "AMD-K6\u00AE-III (Model 9)";
        default: return withNumber("Unknown AMD (Model ", r.Model, ")");
      }
    case 6:
      switch (r.Model) {
        case 1: return "AMD Athlon\u2122 (Model 1)";
        case 2: return "AMD Athlon\u2122 (Model 2)";
        case 3: return "AMD Duron\u2122 (Model 3)";
        case 4: return "AMD Athlon\u2122 (Model 4)";
        case 6: return "AMD Athlon\u2122 XP (Model 6)";
        case 7: return "AMD Duron\u2122 (Model 7)";
        case 8: return "AMD Athlon\u2122 XP (Model 8)";
        case 10: return "AMD Athlon\u2122 XP (Model 10)";
        default: return withNumber("Unknown AMD (Model ", r.Model, ")");
      }
    case 8: return "";
    default: return "Unknown AMD Chip";
  }
}

std::string cyrixName(const TCPURecord& r) {
  switch (r.Family) {
    case 4: return "Cyrix MediaGX";
    case 5:
      if (r.Model == 2) return "Cyrix 6x86";
      if (r.Model == 4) return "Cyrix GXm";
      return "";
    case 6: return "6x86MX";
    // Any other family gives its number followed by x86; for example, family 7 gives 7x86.
    default: return withNumber("", r.Family, "x86");
  }
}

}  // namespace

CpuidRegs executeCacheDescriptorLeaf(ProcessorSource& cpu) {
  CpuidRegs regs = cpu.cpuid(2);
  // eax's low byte says how many times leaf 2 must run to return every descriptor. With count 3
  // the leaf runs three times in all and the last result is kept; with count 0 all registers come
  // back zero.
  const uint8_t count = static_cast<uint8_t>(regs.eax);
  if (count == 0) return {};
  for (int run = 1; run < count; ++run) regs = cpu.cpuid(2);
  return regs;
}

void IdentifyProcessor(ProcessorSource& cpu, TCPURecord& r) {
  // The record is reset first, so every field not set below keeps its default; Family 4 is what a
  // processor without CPUID keeps.
  r = TCPURecord{};
  r.Family = 4;
  if (cpu.hasCpuid()) {
    r.HasInstruction = true;
    CpuidRegs s0 = cpu.cpuid(0);
    const uint32_t maxStd = s0.eax;
    putRegister(r.VendorIDString.data(), s0.ebx);
    putRegister(r.VendorIDString.data() + 4, s0.edx);
    putRegister(r.VendorIDString.data() + 8, s0.ecx);
    static const std::pair<const char*, uint8_t> vendors[] = {
        {"GenuineIntel", cpuIntel}, {"CyrixInstead", cpuCyrix}, {"AuthenticAMD", cpuAMD},
        {"GenuineTMx86", cpuCrusoe}, {"CentaurHauls", cpuVia},
    };
    // Uses an exact 12-byte compare. The five strings differ, so at most one matches, and an
    // unmatched vendor keeps CPUType from the reset record.
    for (const auto& [id, type] : vendors)
      if (std::memcmp(r.VendorIDString.data(), id, 12) == 0) r.CPUType = type;

    Next next = Next::StandardLeaves;
    switch (r.CPUType) {
      case cpuIntel: next = identifyIntel(cpu, r); break;
      case cpuAMD: next = identifyAMD(cpu, r, maxStd); break;
      case cpuCyrix: next = identifyCyrix(cpu, r); break;
      case cpuCrusoe: next = identifyTransmeta(cpu, r, maxStd); break;
      case cpuVia: next = identifyVia(cpu, r); break;
      default: break;
    }
    // When a routine returns StandardLeaves after reading extended leaves, leaf 1 overwrites the
    // signature and FeatureFlags; Complete leaves them as the vendor routine set them.
    if (next == Next::StandardLeaves) readStandardLeaves(cpu, r, maxStd);
  }
  // Also runs without CPUID; a CPUType outside the five gets Unknown as both manufacturer and
  // name.
  switch (r.CPUType) {
    case cpuIntel: CompleteIntelInfo(r); break;
    case cpuCyrix: CompleteCyrixInfo(r); break;
    case cpuAMD: CompleteAMDInfo(r); break;
    case cpuCrusoe: CompleteTransmetaInfo(r); break;
    case cpuVia: CompleteViaInfo(r); break;
    default:
      setText(r.Manufacturer, "Unknown");
      setText(r.Name, "Unknown");
      break;
  }
}

void CompleteIntelInfo(TCPURecord& r) {
  setText(r.Manufacturer, "Intel");
  const auto& intel = r.IntelSpecific;
  if (r.HasCacheInfo) {
    // An L2 value from the extended leaf wins; descriptor rows of kind 4 then add nothing to L2.
    if (intel.L2Cache != 0) {
      CacheFigures l2 = level2Descriptor(intel.L2Cache);
      r.L2Cache = l2.size;
      r.L2LineSize = l2.lineSize;
      r.L2Associativity = l2.associativity;
    }
    // Every nonzero descriptor byte is matched against the table, including eax's low byte. Sizes
    // add up across matching rows, while line size and associativity come from the last matching
    // row; for example, two kind-3 rows of 8 and 16 give L1DataCache 24.
    for (uint8_t d : intel.CacheDescriptors) {
      if (d == 0) continue;
      for (const TCacheInfo& row : IntelCacheDescriptors) {
        if (row.D != d) continue;
        auto add = [&row](uint32_t& size, uint8_t& lineSize, uint8_t& associativity) {
          size += row.Size;
          lineSize = row.LineSize;
          associativity = row.WaysOfAssoc;
        };
        switch (row.Family) {
          case 2: add(r.L1CodeCache, r.L1CodeLineSize, r.L1CodeAssociativity); break;
          case 3: add(r.L1DataCache, r.L1DataLineSize, r.L1DataAssociativity); break;
          case 4:
            if (intel.L2Cache == 0) add(r.L2Cache, r.L2LineSize, r.L2Associativity);
            break;
          case 5:
            add(r.L3Cache, r.L3LineSize, r.L3Associativity);
            r.L3LinesPerSector = row.LinePerSector;
            break;
          default: break;
        }
      }
    }
  }
  // Runs only without a brand string, and after the cache figures above, because intelName reads
  // L2Cache.
  if (!r.HasExtendedInfo) setText(r.Name, intelName(r));
  r.MMX = bit(r.FeatureFlags, 23);
  // SSE3 comes from bit 0 of leaf 1's ECX.
  r.SSE = sseLevel(r.FeatureFlags, bit(intel.FeatureFlagsECX, 0));
  // Uses bit 29 of the extended features, counted only when the extended leaf was read.
  r.Is64Bits = r.HasExtendedInfo && bit(intel.ExFeatures, 29);
}

void CompleteCyrixInfo(TCPURecord& r) {
  setText(r.Manufacturer, "Cyrix");
  if (!r.HasExtendedInfo) setText(r.Name, cyrixName(r));
}

void CompleteAMDInfo(TCPURecord& r) {
  setText(r.Manufacturer, "AMD");
  // amdName reads only family and model, so it can run before the cache figures are set.
  if (!r.HasExtendedInfo) setText(r.Name, amdName(r));
  const auto& amd = r.AMDSpecific;
  if (r.HasCacheInfo) setCachesFromDescriptors(r, amd.L1DataCache, amd.L1InstructionCache, amd.L2Cache);
  r.MMX = bit(r.FeatureFlags, 23);
  if (r.HasExtendedInfo) {
    // From the extended features: ExMMX is bit 22, _3DNow bit 31, Ex3DNow bit 30 and Is64Bits bit
    // 29.
    r.ExMMX = bit(amd.ExFeatures, 22);
    r._3DNow = bit(amd.ExFeatures, 31);
    r.Ex3DNow = bit(amd.ExFeatures, 30);
    r.Is64Bits = bit(amd.ExFeatures, 29);
  }
  // The sse3 argument is always false here, so this path never reports SSE3.
  r.SSE = sseLevel(r.FeatureFlags, false);
}

void CompleteTransmetaInfo(TCPURecord& r) {
  setText(r.Manufacturer, "Transmeta");
  if (!r.HasExtendedInfo) setText(r.Name, "Crusoe");
  const auto& c = r.TransmetaSpecific.Caches;
  if (r.HasCacheInfo) setCachesFromDescriptors(r, c.L1DataCache, c.L1InstructionCache, c.L2Cache);
  // MMX is the only feature field set here; SSE and _3DNow keep their reset values.
  r.MMX = bit(r.FeatureFlags, 23);
}

void CompleteViaInfo(TCPURecord& r) {
  setText(r.Manufacturer, "Via");
  if (!r.HasExtendedInfo) setText(r.Name, "C3");
  const auto& c = r.ViaSpecific.Caches;
  if (r.HasCacheInfo) setCachesFromDescriptors(r, c.L1DataCache, c.L1InstructionCache, c.L2Cache);
  r.MMX = bit(r.FeatureFlags, 23);
  // Gives at most vSSE1. Both flags come from FeatureFlags, which identifyVia takes from the
  // extended leaf when maxExt reaches it and from leaf 1 when maxExt is 0.
  r.SSE = bit(r.FeatureFlags, 25) ? vSSE1 : vNoSSE;
  r._3DNow = bit(r.FeatureFlags, 31);
}

bool CheckFDIV() {
  // volatile makes each value be read when the function runs, so the division and product are
  // computed at that point. The result is true when x minus (x / y) * y comes out below 1.
  volatile double x = 2658955.0;
  volatile double y = 3.141592653589793;  // 0x400921FB54442D18
  return x - (x / y) * y < 1.0;
}

uint64_t ReadTimeStampCounter(ProcessorSource& cpu) { return cpu.readTimeStampCounter(); }

int64_t roundHalfEven(double value) {
  // NaN gives 0, and values at or beyond plus or minus 2^63 clamp to the int64 limits, where the
  // conversion would otherwise be undefined. Within range, ties go to even: 2.5 gives 2 and 3.5
  // gives 4.
  if (std::isnan(value)) return 0;
  if (value >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
  if (value <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
  const int mode = std::fegetround();
  // The caller's rounding mode is put back afterwards, so other code sees it unchanged.
  std::fesetround(FE_TONEAREST);
  double r = std::nearbyint(value);
  std::fesetround(mode);
  return static_cast<int64_t>(r);
}

bool estimatesAgree(int64_t e1, int64_t e2, int64_t e3) {
  // 128 bits, so that the sentinel estimate of an empty window cannot wrap.
  const __int128 s = static_cast<__int128>(e1) + e2 + e3;
  for (int64_t e : {e1, e2, e3}) {
    // |3e - s| <= 3 means each estimate lies within 1 of the mean. For example, 1000, 1001 and
    // 1002 agree (s is 3003, extremes -3 and 3), while 1000, 1000 and 1002 do not (3 * 1002 - 3002
    // = 4).
    __int128 d = 3 * static_cast<__int128>(e) - s;
    if (d > 3 || d < -3) return false;
  }
  return true;
}

namespace {

// Restores the thread's priority when a round ends, also by an exception.
class PriorityRestore {
 public:
  // Holds the priority read before the round; the destructor sets it back on every exit from
  // runMeasuringRound, including a throw from the counter reads.
  PriorityRestore(ProcessorSource& cpu, int old) : cpu_(cpu), old_(old) {}
  ~PriorityRestore() { cpu_.setThreadPriority(old_); }
  PriorityRestore(const PriorityRestore&) = delete;
  PriorityRestore& operator=(const PriorityRestore&) = delete;

 private:
  ProcessorSource& cpu_;
  int old_;
};

}  // namespace

MeasuringRound runMeasuringRound(ProcessorSource& cpu) {
  MeasuringRound round;
  // Both loops below run at least once, so a round that gets past the priority check always sets
  // measured.
  int64_t start = cpu.performanceCounter();
  std::optional<int> old = cpu.threadPriority();
  // Without the old priority there is nothing to restore, so the round reports itself as
  // unmeasured.
  if (!old) return round;
  // Refused without privileges; the round then runs at the old priority.
  cpu.setThreadPriority(plat::THREAD_PRIORITY_TIME_CRITICAL);
  PriorityRestore restore(cpu, *old);
  int64_t now = 0;
  // Settles for at least 50 counter ticks; c0 is the TSC read alongside the last counter reading,
  // so both clocks start together.
  do {
    now = cpu.performanceCounter();
    round.c0 = ReadTimeStampCounter(cpu);
  } while (now - start < 50);
  start = now;
  // Spins for at least 1000 ticks; ticks is the counter distance actually covered, which can
  // exceed 1000, and it pairs with the TSC reading c1.
  do {
    now = cpu.performanceCounter();
    round.c1 = ReadTimeStampCounter(cpu);
  } while (now - start < 1000);
  round.ticks = now - start;
  round.measured = true;
  return round;
}

bool MeasureProcessorClock(ProcessorSource& cpu, TFrequencyInfo& info) {
  std::optional<int64_t> frequency = cpu.performanceFrequency();
  if (!frequency) return false;
  int64_t e1 = 0, e2 = 0, e3 = 0;
  int64_t cycleTotal = 0;
  double microTotal = 0;
  int rounds = 0, measured = 0;
  // Runs at least three rounds, then up to 20 in all until the last three estimates agree;
  // unmeasured rounds count toward the 20 but shift no estimate.
  while (rounds < 3 || (rounds < 20 && !estimatesAgree(e1, e2, e3))) {
    ++rounds;
    MeasuringRound round = runMeasuringRound(cpu);
    // A round whose waiting loops did not run has read no counters.
    if (!round.measured) continue;
    ++measured;
    // Shifts the window so that e1 is the newest estimate and e3 the oldest.
    e3 = e2;
    e2 = e1;
    const int64_t cycles = static_cast<int64_t>(round.c1 - round.c0);
    // ticks * 100000 / (frequency / 10) equals ticks * 10^6 / frequency, the round's length in
    // microseconds; for example, 1000 ticks at frequency 10,000,000 give 100. A zero frequency
    // uses a huge sentinel, which makes the estimate 0.
    const double micro = *frequency == 0 ? 9.2233720368547758e18
                                         : static_cast<double>(round.ticks) * 100000.0 /
                                               (static_cast<double>(*frequency) / 10.0);
    cycleTotal += cycles;
    microTotal += micro;
    // Gives cycles per microsecond, that is MHz; for example, 200,000 cycles in 100 microseconds
    // give 2000.
    e1 = micro == 0 ? std::numeric_limits<int64_t>::max() : roundHalfEven(static_cast<double>(cycles) / micro);
  }
  if (measured == 0) return false;

  const double total = static_cast<double>(cycleTotal);
  // Zero total time gives the all-ones RawFreq marker and NormFreq 0.
  if (microTotal == 0) {
    info.RawFreq = 0xFFFFFFFFu;
    info.NormFreq = 0;
  } else {
    int64_t tenths = roundHalfEven(total * 10 / microTotal);
    const int64_t hundredths = roundHalfEven(total * 100 / microTotal);
    const int64_t raw = roundHalfEven(total / microTotal);
    int64_t norm = raw;
    // Carries a hundredths digit of 6 or more into tenths, then a tenths digit of 6 or more into
    // whole MHz, before NormalizeFrequency snaps the result.
    if (hundredths - 10 * tenths >= 6) ++tenths;
    if (tenths - 10 * raw >= 6) ++norm;
    info.RawFreq = static_cast<uint32_t>(raw);
    info.NormFreq = static_cast<uint32_t>(NormalizeFrequency(norm));
  }
  info.MeasuredMicroseconds = static_cast<uint32_t>(roundHalfEven(microTotal));
  info.MeasuredCycles = static_cast<uint32_t>(cycleTotal);
  return true;
}

int64_t NormalizeFrequency(int64_t f) {
  // Snaps the last two digits to the nearest of these steps, with ties going up. For example, 1999
  // (r 99) becomes 2000, 2040 (r 40, between 33 and 50) becomes 2033, and 2045 becomes 2050.
  // Negative values come back unchanged.
  static const int snaps[] = {0, 20, 33, 50, 60, 66, 80, 90, 100};
  if (f < 0) return f;
  const int r = static_cast<int>(f % 100);
  for (size_t i = 1; i < std::size(snaps); ++i) {
    if (snaps[i] > r) {
      const int lower = snaps[i - 1], upper = snaps[i];
      return r - lower < upper - r ? f - (r - lower) : f + (upper - r);
    }
  }
  return f;
}

void ReadProcessorInfo(ProcessorSource& cpu, TCPURecord& record) {
  // Identification runs into a local record, and record is replaced only once IdentifyProcessor
  // has run through.
  TCPURecord local;
  IdentifyProcessor(cpu, local);
  record = local;
  record.IsFDIVOK = CheckFDIV();
  // The clock is measured only with CPUID and the time-stamp-counter flag (bit 4); a failed
  // measurement leaves FrequencyInfo at the reset record's values.
  if (record.HasInstruction && bit(record.FeatureFlags, 4)) MeasureProcessorClock(cpu, record.FrequencyInfo);
}
