/*
 * Identifies the processor from CPUID leaves, a timed cycle count, the registry and optional WMI
 * queries, and fills a TCPU record. TCPU::GetInfo sets the order: it reads the processor count,
 * the registry names and a clock rate, decodes family, model and stepping from leaf 1, and maps
 * the leaf-0 vendor text to an index through ProcessorVendors. It then runs TCPUFeatures::GetInfo
 * and TCPUCache::GetInfo. That vendor index, the cache's Level2 size and the clock rate choose the
 * name, code name and transistor count in LookupProcessorModel. Every CPUID read goes through
 * ExecuteCPUID, so a processor without the instruction yields all-zero registers instead of
 * failing.
 */
#include "collect/ksi_cpu.h"

#include <limits>

#include "collect/kestrel_routines.h"
#include "collect/processor_identification.h"
#include "platform/identity_source.h"
#include "platform/common/numbers.h"
#include "platform/registry.h"

using plat::CpuidRegs;
using plat::ProcessorSource;

// Index 1..7 is the vendorIndex that LookupProcessorModel and TCPUCache::GetInfo switch on. The
// second column must equal the leaf-0 vendor text exactly, because the match is a plain string
// comparison; an unmatched vendor keeps index 0.
const std::array<TProcessorVendor, 7> ProcessorVendors = {{
    {1, "GenuineIntel", "Intel Corporation", "Intel"},
    {2, "AuthenticAMD", "Advanced Micro Devices", "AMD"},
    {3, "CyrixInstead", "Cyrix Corporation", "Cyrix"},
    {4, "CentaurHauls", "IDT/Centaur", "IDT"},
    {5, "NexGenDriven", "NexGen Inc.", "NexGen"},
    {6, "UMC UMC UMC", "United Microelectronics Corp", "UMC"},
    {7, "RiseRiseRise", "Rise Technology", "Rise"},
}};

namespace {

// Bit n of value as 0 or 1; bit(0x00800000, 23) is 1.
constexpr uint32_t bit(uint32_t value, int n) { return (value >> n) & 1u; }

// Four registers as characters, each little-endian, up to the first NUL.
std::string registersText(std::initializer_list<uint32_t> regs) {
  std::string s;
  // Takes any number of registers, four bytes each, low byte first; the vendor string passes three
  // registers and the brand string twelve, so a brand text with no NUL keeps all 48 characters.
  for (uint32_t r : regs)
    for (int b = 0; b < 4; ++b) {
      char c = static_cast<char>((r >> (8 * b)) & 0xFF);
      // Stopping at the first NUL drops the padding and any later bytes, even non-zero ones.
      if (c == '\0') return s;
      s += c;
    }
  return s;
}

// Eight uppercase hex digits, zero padded and filled from the right: 0x1A gives "0000001A".
std::string hex8(uint32_t v) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s(8, '0');
  for (int i = 7; i >= 0; --i, v >>= 4) s[static_cast<size_t>(i)] = digits[v & 0xF];
  return s;
}

// Byte i of the register, 0 being the lowest: byteOf(0x11223344, 1) is 0x33.
uint8_t byteOf(uint32_t reg, int i) { return static_cast<uint8_t>(reg >> (8 * i)); }

}  // namespace

bool HasCPUID(ProcessorSource& cpu) { return cpu.hasCpuid(); }

// Without the instruction every leaf reads as zeros.
CpuidRegs ExecuteCPUID(ProcessorSource& cpu, uint32_t leaf) { return cpu.hasCpuid() ? cpu.cpuid(leaf) : CpuidRegs{}; }

// The twelve vendor characters come in register order EBX, EDX, ECX, not in register numbering.
std::string ReadVendorString(ProcessorSource& cpu) {
  CpuidRegs r = ExecuteCPUID(cpu, 0);
  return registersText({r.ebx, r.edx, r.ecx});
}

// Leaves 0x80000002..0x80000004 each give 16 bytes of the brand text, read in EAX, EBX, ECX, EDX
// order.
std::string ReadBrandString(ProcessorSource& cpu) {
  CpuidRegs a = ExecuteCPUID(cpu, 0x80000002u), b = ExecuteCPUID(cpu, 0x80000003u), c = ExecuteCPUID(cpu, 0x80000004u);
  return registersText({a.eax, a.ebx, a.ecx, a.edx, b.eax, b.ebx, b.ecx, b.edx, c.eax, c.ebx, c.ecx, c.edx});
}

TIntelCacheDescriptors ReadIntelCacheDescriptors(ProcessorSource& cpu) {
  TIntelCacheDescriptors d;
  // Without CPUID all registers stay zero, so no descriptor below matches and Level2 keeps its
  // initial value.
  d.Registers = cpu.hasCpuid() ? executeCacheDescriptorLeaf(cpu) : CpuidRegs{};
  const uint32_t regs[4] = {d.Registers.eax, d.Registers.ebx, d.Registers.ecx, d.Registers.edx};
  for (int i = 1; i < 16; ++i) {  // the count byte is not a descriptor
    // Byte i lives in register i/4 at position i%4, so i=5 reads byte 1 of EBX. Later matches
    // overwrite earlier ones, so the last L2 descriptor found decides, and 0x40 sets zero.
    switch (byteOf(regs[i / 4], i % 4)) {
      case 0x40: d.Level2 = 0; break;
      case 0x41: d.Level2 = 128; break;
      case 0x42: case 0x82: d.Level2 = 256; break;
      case 0x43: case 0x83: d.Level2 = 512; break;
      case 0x44: case 0x84: d.Level2 = 1024; break;
      case 0x45: case 0x85: d.Level2 = 2048; break;
      default: break;
    }
  }
  return d;
}

TAMDCacheInfo ReadAMDCacheInfo(ProcessorSource& cpu) {
  CpuidRegs r = ExecuteCPUID(cpu, 0x80000005u);
  // The EBX halves are swapped, so 0x12345678 becomes 0x56781234; ECX and EDX pass through
  // unchanged.
  return {(r.ebx >> 16) | (r.ebx << 16), r.ecx, r.edx};
}

TCyrixCacheInfo ReadCyrixCacheInfo(ProcessorSource& cpu) {
  CpuidRegs r = ExecuteCPUID(cpu, 0x80000005u);
  // Same leaf as the AMD reader, but only ECX and EBX are kept, with ECX first.
  return {r.ecx, r.ebx};
}

// Splits eight characters 4-4, so "0000001A" becomes "0000-001A"; here it only receives hex8
// output, which always has eight characters.
std::string InsertGroupDash(const std::string& text) { return text.substr(0, 4) + "-" + text.substr(4, 4); }

std::string ReadProcessorSerial(ProcessorSource& cpu) {
  CpuidRegs s1 = ExecuteCPUID(cpu, 1), s3 = ExecuteCPUID(cpu, 3);
  // Six four-digit groups from leaf-1 EAX, then leaf-3 EDX and ECX, 29 characters in all; leaf-1
  // EAX 0x683 starts the text with "0000-0683".
  return InsertGroupDash(hex8(s1.eax)) + "-" + InsertGroupDash(hex8(s3.edx)) + "-" + InsertGroupDash(hex8(s3.ecx));
}

bool HasFDIVBug() {
  // volatile keeps the compiler from folding the division at build time, so the processor's own
  // divider does the work; any nonzero difference after the round trip makes the result true.
  volatile double x = 4195835.0, y = 3145727.0;
  return (x / y) * y - x != 0;
}

TCPUSpeed MeasureCPUSpeed(ProcessorSource& cpu) {
  TCPUSpeed s;
  std::optional<int64_t> frequency = cpu.performanceFrequency();
  // Without a performance counter every field stays at its default.
  if (!frequency) return s;
  // 32-bit figures throughout, as this routine always kept them.
  uint32_t e1 = 0, e2 = 0, e3 = 0, cycleTotal = 0, microTotal = 1;
  if (HasCPUID(cpu)) {
    int rounds = 0;
    // The loop runs at least three rounds and at most twenty, stopping earlier only once
    // estimatesAgree accepts the last three estimates; rounds that read nothing still count.
    while (rounds < 3 || (rounds < 20 && !estimatesAgree(e1, e2, e3))) {
      ++rounds;
      MeasuringRound round = runMeasuringRound(cpu);
      if (!round.measured) continue;  // nothing was read
      // The estimate history shifts by one before the new estimate goes into e1.
      e3 = e2;
      e2 = e1;
      // Only the low 32 bits of each counter reading are used, so the difference wraps modulo
      // 2^32.
      const uint32_t cycles = static_cast<uint32_t>(round.c1) - static_cast<uint32_t>(round.c0);
      // micro = ticks*100000/(frequency/10) = ticks*1e6/frequency, the window in microseconds. At
      // 3,579,545 Hz, 35,795 ticks give 3,579,500,000 / 357,954.5 ≈ 9999.9, which rounds to 10000.
      // The product is cut to 32 bits first.
      const uint32_t scaled = static_cast<uint32_t>(static_cast<uint64_t>(round.ticks) * 100000u);
      const double divisor = static_cast<double>(*frequency) / 10.0;
      const uint32_t micro =
          divisor == 0 ? 0 : static_cast<uint32_t>(roundHalfEven(static_cast<double>(scaled) / divisor));
      cycleTotal += cycles;
      microTotal += micro;
      if (micro == 0) {  // an empty window ends the measurement
        microTotal = 1;
        break;
      }
      // Cycles per microsecond is the clock in MHz: 4,663,000 cycles over 10,000 microseconds give
      // 466.
      e1 = static_cast<uint32_t>(roundHalfEven(static_cast<double>(cycles) / micro));
    }
  }
  // Unless the loop reset it, the total includes the starting 1, so it is one more than the sum of
  // the windows.
  const double micro = microTotal;
  // Tenths and hundredths allow a round-up: a hundredths figure at least 6 above ten times the
  // tenths bumps the tenths, and a tenths figure at least 6 above ten times raw bumps norm.
  // cycleTotal*10 and cycleTotal*100 are taken modulo 2^32.
  int64_t tenths = roundHalfEven(static_cast<uint32_t>(cycleTotal * 10u) / micro);
  const int64_t hundredths = roundHalfEven(static_cast<uint32_t>(cycleTotal * 100u) / micro);
  if (hundredths - 10 * tenths >= 6) ++tenths;
  const int64_t raw = roundHalfEven(cycleTotal / micro);
  int64_t norm = raw;
  if (tenths - 10 * raw >= 6) ++norm;
  // RawFreq keeps the plain rounded quotient; only NormFreq gets the bump and NormalizeFrequency.
  s.RawFreq = static_cast<uint32_t>(raw);
  s.NormFreq = static_cast<uint32_t>(NormalizeFrequency(norm));
  s.Cycles = cycleTotal;
  s.Microseconds = microTotal;
  return s;
}

// family, model, processorType and brandIndex come from leaf 1, frequency in MHz and level2 in KB,
// as TCPU::GetInfo passes them. A combination with no row returns a default-constructed record,
// which the caller copies as is.
TProcessorModel LookupProcessorModel(int vendorIndex, int family, int model, int frequency, int level2,
                                     int processorType, int brandIndex) {
  // "\u00B5" is the micro sign in the platform's code page (UTF-8).
  switch (vendorIndex) {
    case 1:  // Intel
      switch (family) {
        case 4:
          switch (model) {
            case 0: case 1: return {"i80486DX", "P4", 1250000};
            case 2: return {"i80486SX", "P23", 900000};
            case 3: return {"i80486DX2", "P24", 1250000};
            case 4: return {"i80486SL", "P23", 900000};
            case 5: return {"i80486SX2", "P23", 900000};
            case 7: return {"i80486DX2WB", "P24", 1250000};
            case 8: return {"i80486DX4", "P24C", 1600000};
            case 9: return {"i80486DX4WB", "P24C", 1600000};
            default: return {};
          }
        case 5:
          switch (model) {
            case 0: return {"Pentium", "P5 (0,80\u00B5m)", 3100000};
            case 1: case 2: return {"Pentium", "P54C (0,50\u00B5m)", 3100000};
            case 3: return {"Pentium", "P24T", 0};
            case 4: return {"Pentium MMX", "P55C (0,28\u00B5m)", 4500000};
            case 5: return {"DX4", "", 0};
            case 6: return {"Pentium", "P5", 0};
            case 7: return {"Pentium", "P54C (0,35\u00B5m)", 3100000};
            case 8: return {"Pentium MMX (mobile)", "Tillamook (0,25\u00B5m)", 4500000};
            // Models above 8 fall back to a generic Pentium with no code name or transistor count;
            // negative models give the empty record.
            default: return model > 8 ? TProcessorModel{"Pentium", "", 0} : TProcessorModel{};
          }
        case 6:
          switch (model) {
            case 0: return {"Pentium Pro", "P6 (0.50 \u00B5m)", 5500000};
            case 1: return {"Pentium Pro", "P6 (0.35 \u00B5m)", 5500000};
            case 3:
              return {processorType == 1 ? "Pentium II OverDrive" : "Pentium II",
                      level2 == 333 ? "P6T (0.25 \u00B5m)" : "Klamath (0.35 \u00B5m)", 7500000};
            case 4: return {"Pentium II", "P55CT (P54 OverDrive)", 3100000};
            // Model 5 is split by L2 size: above 512 KB a Xeon, 0 a Celeron, otherwise a Pentium
            // II.
            case 5:
              if (level2 > 512) return {"Pentium II Xeon", "Deschutes (0.25 \u00B5m)", 7500000};
              if (level2 == 0) return {"Celeron", "Covington (0,25\u00B5m)", 7500000};
              return {"Pentium II", "Deschutes (0,25\u00B5m)", 7500000};
            case 6:
              if (level2 < 256) return {"Celeron A", "Mendocino (0.25 \u00B5m)", 19000000};
              return {"Pentium II PE (mobile)", "Dixon (0.25 \u00B5m)", 27400000};
            case 7:
              if (level2 > 512) return {"Pentium III Xeon", "Tanner (0.25 \u00B5m)", 9500000};
              return {"Pentium III", "Katmai (0.25 \u00B5m)", 9500000};
            case 8: return {"Pentium III E", "Coppermine (0.18 \u00B5m)", 28100000};
            case 10: return {"Pentium III Xeon", "", 0};
            case 11: return {"Pentium III", "", 0};
            // Models reaching here are 2, 9, above 11 or negative; only negative ones give the
            // empty record.
            default: return model == 2 || model == 9 || model > 11 ? TProcessorModel{"Pentium II", "", 0}
                                                                   : TProcessorModel{};
          }
        // Brand index 1, 3 or 4 names the part directly; otherwise an L2 of 1024 KB or more means
        // Xeon.
        case 7: case 8:
          if (brandIndex == 1) return {"Celeron", "", 0};
          if (brandIndex == 3) return {"Pentium III Xeon", "", 0};
          if (brandIndex == 4) return {"Pentium IV", "", 0};
          return {level2 >= 1024 ? "Pentium III Xeon" : "Pentium III", "", 0};
        case 10: return {"Pentium III Xeon", "", 0};
        case 15: return {"Pentium IV", "", 0};
        default: return {};
      }
    case 2:  // AMD
      switch (family) {
        case 4:
          switch (model) {
            case 0: return {"Am486DX", "P4", 1250000};
            case 3: case 7: return {"Am486DX2", "P24", 1250000};
            case 8: case 9: return {"Am486DX4", "P24C", 1250000};
            case 14: case 15: return {"Am5x86", "X5", 1600000};
            default: return {};
          }
        case 5:
          switch (model) {
            case 0: return {"K5", "SSA5 (0.50-0.35 \u00B5m)", 4300000};
            case 1: case 2: case 3: return {"K5-5k86 (PR120, PR133)", "5k86 (0.35 \u00B5m)", 4300000};
            case 6: return {"K6", "K6 (0.30 \u00B5m)", 8800000};
            case 7: return {"K6", "Little Foot (0.25 \u00B5m)", 8800000};
            case 8: return {"K6-II", "Chomper (0.25 \u00B5m)", 9300000};
            case 9: return {"K6-III", "Slarptooth (0.25 \u00B5m)", 21300000};
            case 13: return {"K6-II+/K6-III+", "", 0};
            default: return {};
          }
        case 6: return {"K7", "Athlon (0.25-0.18 \u00B5m)", 22000000};
        default: return {};
      }
    case 3:  // Cyrix
      switch (family) {
        case 4:
          switch (model) {
            case 0:
              // Model 0 is told apart only by the clock in MHz: 20 or 66, 33 or 50, or above 66;
              // any other rate gives the empty record.
              if (frequency == 20 || frequency == 66) return {"Cx486SLC/DLC", "M0.5", 600000};
              if (frequency == 33 || frequency == 50) return {"Cx486S", "M0.6", 600000};
              if (frequency > 66) return {"Cx486DX/DX2/DX4", "M0.7", 1100000};
              return {};
            case 4: return {"Media GX", "Gx86", 24000000};
            case 9: return {"5x86", "M0.9 or M1sc (0.65 \u00B5m)", 20000000};
            default: return {};
          }
        case 5:
          if (model == 2) return {"6x86 and 6x86L", "M1 (0.65 \u00B5m) and M1L (0.35 \u00B5m)", 30000000};
          if (model == 4) return {"MediaGXm", "GXm", 24000000};
          return {};
        case 6:
          if (model == 0) {
            if (frequency >= 225) return {"M-II (PR300-433)", "M2 (0.35-0.25 \u00B5m)", 65000000};
            return {"6x86MX (PR166-266)", "M2 (0.35 \u00B5m)", 65000000};
          }
          if (model == 5) return {"VIA Cyrix III", "", 0};
          return {};
        default: return {};
      }
    case 4:  // IDT
      if (family != 5) return {};
      if (model == 4) return {"WinChip", "C6 (0.35 \u00B5m)", 54000000};
      if (model == 8) return {"WinChip 2x", "W2x (0.35-0.25 \u00B5m)", 59000000};
      if (model == 9) return {"WinChip 3", "W3 (0.25 \u00B5m)", 90000000};
      return {};
    case 5:  // NexGen
      if (family != 5) return {};
      if (model == 0) return {"Nx586", "Nx5x86 (0.50-0.44 \u00B5m)", 35000000};
      if (model == 6) return {"Nx686", "HA (0,50\u00B5m)", 60000000};
      return {};
    case 6: {  // UMC
      if (family != 4) return {};
      static const char* const names[] = {"", "U5D", "U5S", "U486DX2", "U486SX2"};
      // Models 1..4 name the part; any other family-4 model still returns the shared code name and
      // count, with an empty name.
      return {model >= 1 && model <= 4 ? names[model] : "", "U5D and U5S", 12000000};
    }
    case 7:  // Rise
      if (family == 4 && (model == 0 || model == 2)) return {"mP6", "mP6 (0.25-0.18 \u00B5m)", 36000000};
      return {};
    default: return {};
  }
}

void TCPUFeatures::GetInfo() {
  // Leaf 0x80000001 is read first and leaf 1 second, and both write FEAX..FEDX, so after the call
  // those fields hold the leaf-1 registers.
  guarded(ctx_, "TCPUFeatures.GetInfo", [&] {
    ProcessorSource& cpu = ctx_.platform.processor();
    CpuidRegs ext = ExecuteCPUID(cpu, 0x80000001u);
    FEAX = ext.eax;
    FEBX = ext.ebx;
    FECX = ext.ecx;
    FEDX = ext.edx;
    EX_MMX = bit(ext.edx, 22) || bit(ext.edx, 24);
    EX_3DNOW = bit(ext.edx, 30);
    _3DNOW = bit(ext.edx, 31);
    CpuidRegs s1 = ExecuteCPUID(cpu, 1);
    FEAX = s1.eax;
    FEBX = s1.ebx;
    FECX = s1.ecx;
    FEDX = s1.edx;
    // Standard flags from leaf-1 EDX; bits 10, 19..22 and those above 25 are not read.
    const uint32_t d = s1.edx;
    FPU = bit(d, 0);
    VME = bit(d, 1);
    DE = bit(d, 2);
    PSE = bit(d, 3);
    TSC = bit(d, 4);
    MSR = bit(d, 5);
    PAE = bit(d, 6);
    MCE = bit(d, 7);
    CX8 = bit(d, 8);
    APIC = bit(d, 9);
    SEP = bit(d, 11);
    MTRR = bit(d, 12);
    PGE = bit(d, 13);
    MCA = bit(d, 14);
    CMOV = bit(d, 15);
    PAT = bit(d, 16);
    PSE36 = bit(d, 17);
    SERIAL = bit(d, 18);
    MMX = bit(d, 23);
    XSR = bit(d, 24);
    SIMD = bit(d, 25);
  });
}

void TCPUCache::GetInfo(int vendorIndex) {
  guarded(ctx_, "TCPUCache.GetInfo", [&] {
    // Only these four sizes are reset; the raw register copies of vendors not taken below keep
    // their earlier values.
    Level2 = Level1 = L1Data = L1Code = 0;
    ProcessorSource& cpu = ctx_.platform.processor();
    switch (vendorIndex) {
      case 1: {
        TIntelCacheDescriptors d = ReadIntelCacheDescriptors(cpu);
        IntelLevel2 = d.Level2;
        Descriptors = d.Registers;
        Level2 = d.Level2;
        bool level1 = false;
        // Unlike ReadIntelCacheDescriptors, this scan includes the count byte in the low byte of
        // EAX. A later match overwrites an earlier one, and 0x80 anywhere makes Level1 16.
        for (uint32_t reg : {d.Registers.eax, d.Registers.ebx, d.Registers.ecx, d.Registers.edx}) {
          for (int i = 0; i < 4; ++i) {
            switch (byteOf(reg, i)) {
              case 0x0A: L1Data = 8; break;
              case 0x0C: L1Data = 16; break;
              case 0x06: L1Code = 8; break;
              case 0x08: L1Code = 16; break;
              case 0x80: level1 = true; break;
              default: break;
            }
          }
        }
        Level1 = level1 ? 16 : 0;
        break;
      }
      case 2: {
        TAMDCacheInfo a = ReadAMDCacheInfo(cpu);
        AMDEBX = a.EBX;
        AMDECX = a.ECX;
        AMDEDX = a.EDX;
        // The top bytes of ECX and EDX are the L1 data and code sizes: ECX 0x40020140 gives L1Data
        // 64, and Level1 is their sum.
        L1Data = static_cast<int>(a.ECX >> 24);
        L1Code = static_cast<int>(a.EDX >> 24);
        Level1 = L1Data + L1Code;
        break;
      }
      case 3: {
        TCyrixCacheInfo c = ReadCyrixCacheInfo(cpu);
        CyrixECX = c.ECX;
        CyrixEBX = c.EBX;
        // Any ECX byte equal to 0x80 sets Level1 to 16; Level2, L1Data and L1Code stay 0.
        for (int i = 0; i < 4; ++i)
          if (byteOf(c.ECX, i) == 0x80) Level1 = 16;
        break;
      }
      default: break;
    }
  });
}

// Features and Cache are built on the same context and read the processor through its platform.
TCPU::TCPU(CollectorContext& ctx)
    : Features(std::make_unique<TCPUFeatures>(ctx)), Cache(std::make_unique<TCPUCache>(ctx)), ctx_(ctx) {}

TCPU::~TCPU() = default;

void TCPU::GetInfo(int wmiSwitch) {
  guarded(ctx_, "TCPU.GetInfo", [&] {
    plat::Platform& platform = ctx_.platform;
    ProcessorSource& cpu = platform.processor();
    Count = platform.identity().processorCount();

    plat::Registry reg(platform);
    // When the key does not open, RegistryVendor and RegistryIdentifier keep what they held.
    if (reg.openKeyReadOnly("HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0")) {
      RegistryVendor = reg.readString("VendorIdentifier");
      RegistryIdentifier = reg.readString("Identifier");
      reg.closeKey();
    }

    // The WMI clock is used only when wmiSwitch is 1, the value parses and it fits in int;
    // otherwise the clock is measured, which takes at least three timing rounds.
    std::optional<int64_t> maxClock;
    if (wmiSwitch == 1)
      maxClock = plat::parseInteger(QueryWmiProperty(platform, "", "Win32_PROCESSOR", "MaxClockSpeed"));
    if (maxClock && *maxClock >= std::numeric_limits<int>::min() && *maxClock <= std::numeric_limits<int>::max())
      Frequency = static_cast<int>(*maxClock);
    else
      Frequency = static_cast<int>(MeasureCPUSpeed(cpu).NormFreq);

    CpuidRegs s1 = ExecuteCPUID(cpu, 1);
    // Leaf-1 EAX holds stepping in bits 0..3, model in 4..7, family in 8..11 and type in 12..13:
    // 0x00000683 gives family 6, model 8, stepping 3 and type 0.
    Family = static_cast<int>((s1.eax >> 8) & 0xF);
    ProcessorType = static_cast<int>((s1.eax >> 12) & 0x3);
    Model = static_cast<int>((s1.eax >> 4) & 0xF);
    Stepping = static_cast<int>(s1.eax & 0xF);
    BrandIndex = static_cast<int>(s1.ebx & 0xFF);

    MaxStandardLeaf = static_cast<int>(ExecuteCPUID(cpu, 0).eax);
    CPUIDVendor = ReadVendorString(cpu);

    // Index and name are reset first, so an unknown vendor leaves index 0, which matches no case
    // in the model lookup or the cache reader.
    VendorIndex = 0;
    Vendor.clear();
    for (const auto& row : ProcessorVendors) {
      if (CPUIDVendor == row.VendorText) {
        VendorIndex = row.Index;
        Vendor = row.Vendor;
        VendorEx = row.VendorEx;
        break;
      }
    }

    // Features must run before the serial fallback, which reads Features->SERIAL.
    Features->GetInfo();

    if (wmiSwitch == 1) {
      SerialNumber = QueryWmiProperty(platform, "", "Win32_PROCESSOR", "UniqueId");
      // The CPUID serial replaces the WMI answer only when WMI reports exactly "Not Available" and
      // the serial flag is set; when wmiSwitch is not 1, SerialNumber is left untouched.
      if (SerialNumber == "Not Available" && Features->SERIAL) SerialNumber = ReadProcessorSerial(cpu);
    }

    BrandString = ReadBrandString(cpu);
    FDIVBug = HasFDIVBug();
    // The cache reader needs VendorIndex, and the model lookup needs Cache->Level2 and the
    // Frequency chosen above, so these calls must keep this order.
    Cache->GetInfo(VendorIndex);

    TProcessorModel m =
        LookupProcessorModel(VendorIndex, Family, Model, Frequency, Cache->Level2, ProcessorType, BrandIndex);
    VendorID = m.Name;
    CodeName = m.CodeName;
    Transistors = m.Transistors;
  });
}
