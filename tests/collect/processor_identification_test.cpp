/*
 * Tests processor identification against a scripted FixtureProcessorSource. Each test fills leaves
 * through the fakecpu helpers or setLeaf, then runs ReadProcessorInfo into a fresh TCPURecord and
 * checks vendor names, signature, feature flags, caches and vendor-specific fields. The
 * parameterized tables pair a setup lambda with expected fields, and the vendor completion
 * functions are also driven directly with hand-set records. The clock tests drive
 * MeasureProcessorClock through the fixture's counter frequency, time stamp function and thread
 * priority, and count rounds by the priority changes it records. The file closes with
 * NormalizeFrequency, roundHalfEven and the fixture's JSON loader.
 */
#include "collect/processor_identification.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "fake_processor.h"
#include "platform/fixture/fixture_processor_source.h"
#include "support/case_names.h"

using fakecpu::brand;
using fakecpu::kTsc;
using fakecpu::leaf1;
using fakecpu::signature;
using fakecpu::vendor;
using plat::FixtureProcessorSource;

namespace {

using Setup = std::function<void(FixtureProcessorSource&)>;

// Each call gets its own source and record, so no leaf or counter state carries from one case to
// the next.
TCPURecord identify(const Setup& setup) {
  FixtureProcessorSource cpu;
  setup(cpu);
  TCPURecord r;
  ReadProcessorInfo(cpu, r);
  return r;
}

// Holds one vendor scenario and its expected record. The field what names the case in test output.
// clockMeasured expects both a nonzero NormFreq and at least one counter read, or neither.
struct VendorCase {
  const char* what;
  Setup setup;
  const char* manufacturer;
  std::string name;
  int family, model, stepping;
  bool extended;
  uint8_t cpuType;
  bool clockMeasured;
};

// Lets the test runner print a case by its description instead of dumping the struct's bytes.
void PrintTo(const VendorCase& c, std::ostream* os) { *os << c.what; }

class VendorRoads : public testing::TestWithParam<VendorCase> {};

TEST_P(VendorRoads, NamesAndSignature) {
  const VendorCase& c = GetParam();
  SCOPED_TRACE(c.what);
  FixtureProcessorSource cpu;
  c.setup(cpu);
  TCPURecord r;
  ReadProcessorInfo(cpu, r);
  EXPECT_EQ(fieldText(r.Manufacturer), c.manufacturer);
  EXPECT_EQ(fieldText(r.Name), c.name);
  EXPECT_EQ(r.Family, c.family);
  EXPECT_EQ(r.Model, c.model);
  EXPECT_EQ(r.Stepping, c.stepping);
  EXPECT_EQ(r.HasExtendedInfo, c.extended);
  EXPECT_EQ(r.CPUType, c.cpuType);
  // Both checks together tie a reported clock to an actual measurement, so a figure cannot appear
  // without the counter having been read.
  EXPECT_EQ(r.FrequencyInfo.NormFreq != 0, c.clockMeasured);
  EXPECT_EQ(cpu.counterReads != 0, c.clockMeasured);
}

// An Intel processor without extended leaves, with descriptor bytes in leaf 2.
Setup oldIntel(int family, int model, uint8_t brandIndex, uint32_t leaf2ebx = 0) {
  // Sets no extended leaf, so 0x80000000 reads as zeros and only the completion tables can name
  // the part. Leaf 2 has a run count of 1 in its low byte and carries at most one descriptor byte
  // in ebx.
  return [=](FixtureProcessorSource& cpu) {
    vendor(cpu, "GenuineIntel", 2);
    leaf1(cpu, signature(family, model, 3), kTsc | 1u << 23, brandIndex);
    cpu.setLeaf(2, {0x00000001, leaf2ebx, 0, 0});
  };
}

// Standard leaf 1 says 6/5/2 and only leaf 0x80000000 is set, with the given maximum. The cases
// show how that maximum alone changes the outcome: 0x80000001 keeps 6/5/2 with an empty name, a
// value without bit 31 falls back to the Celeron completion, and exactly 0x80000000 gives family
// 4.
Setup extendedOnly(const char* id, uint32_t maxExt, uint32_t leaf1Edx) {
  return [=](FixtureProcessorSource& cpu) {
    vendor(cpu, id, 1);
    leaf1(cpu, signature(6, 5, 2), leaf1Edx);
    cpu.setLeaf(0x80000000u, {maxExt, 0, 0, 0});
  };
}

// These are the UTF-8 registered and trademark signs that the AMD completion names contain.
const std::string registered = "\u00AE", trademark = "\u2122";

INSTANTIATE_TEST_SUITE_P(
    Table, VendorRoads,
    testing::Values(
        VendorCase{"no identification instruction", [](FixtureProcessorSource& cpu) {
                     // Identification is switched off, so the vendor text and leaf 1 below go
                     // unused. The record stays "Unknown" at family 4, and no clock is measured
                     // even though the time stamp bit is set.
                     cpu.cpuidPresent = false;
                     vendor(cpu, "GenuineIntel", 1);
                     leaf1(cpu, signature(6, 8, 1), kTsc);
                   },
                   "Unknown", "Unknown", 4, 0, 0, false, cpuUnknown, false},
        VendorCase{"unknown vendor", [](FixtureProcessorSource& cpu) {
                     // The signature still comes from leaf 1, but the brand text is never read,
                     // even though the extended maximum reaches 0x80000004.
                     vendor(cpu, "ThisIsAFakeV", 1);
                     leaf1(cpu, signature(9, 2, 5), kTsc);
                     brand(cpu, "Never read");
                     cpu.setLeaf(0x80000000u, {0x80000004u, 0, 0, 0});
                   },
                   "Unknown", "Unknown", 9, 2, 5, false, cpuUnknown, true},
        VendorCase{"Intel 6/8 brand index 1", oldIntel(6, 8, 1), "Intel", "Celeron", 6, 8, 3, false, cpuIntel, true},
        VendorCase{"Intel 6/8 brand index 2", oldIntel(6, 8, 2), "Intel", "Pentium III", 6, 8, 3, false, cpuIntel,
                   true},
        VendorCase{"Intel 6/8 brand index 3", oldIntel(6, 8, 3), "Intel", "Pentium III Xeon", 6, 8, 3, false,
                   cpuIntel, true},
        VendorCase{"Intel 6/5 without level 2", oldIntel(6, 5, 0), "Intel", "Celeron", 6, 5, 3, false, cpuIntel,
                   true},
        VendorCase{"Intel 6/5 with 1 MB level 2", oldIntel(6, 5, 0, 0x44), "Intel", "Pentium II Xeon", 6, 5, 3,
                   false, cpuIntel, true},
        VendorCase{"Intel 6/5 with 512 KB level 2", oldIntel(6, 5, 0, 0x43), "Intel", "Pentium II", 6, 5, 3, false,
                   cpuIntel, true},
        VendorCase{"Intel 6/6 with 128 KB level 2", oldIntel(6, 6, 0, 0x41), "Intel", "Celeron", 6, 6, 3, false,
                   cpuIntel, true},
        VendorCase{"Intel 6/7 with 2 MB level 2", oldIntel(6, 7, 0, 0x45), "Intel", "Pentium III Xeon", 6, 7, 3,
                   false, cpuIntel, true},
        VendorCase{"Intel 6/13", oldIntel(6, 13, 0), "Intel", "P6 (Model 13)", 6, 13, 3, false, cpuIntel, true},
        VendorCase{"Intel family 7", oldIntel(7, 1, 0), "Intel", "P7", 7, 1, 3, false, cpuIntel, true},
        VendorCase{"Intel 4/7", oldIntel(4, 7, 0), "Intel", "Write-Back Enhanced Intel DX2 Processor", 4, 7, 3, false,
                   cpuIntel, true},
        VendorCase{"Intel 4/6", oldIntel(4, 6, 0), "Intel", "Intel 486 Processor", 4, 6, 3, false, cpuIntel, true},
        VendorCase{"Intel 15 brand index 14", oldIntel(15, 2, 14), "Intel", "Xeon", 15, 2, 3, false, cpuIntel, true},
        VendorCase{"Intel 15 brand index 9", oldIntel(15, 2, 9), "Intel", "Pentium 4", 15, 2, 3, false, cpuIntel,
                   true},
        VendorCase{"Intel brand string keeps leading blanks", [](FixtureProcessorSource& cpu) {
                     vendor(cpu, "GenuineIntel", 1);
                     leaf1(cpu, signature(15, 2, 9), kTsc);
                     cpu.setLeaf(0x80000000u, {0x80000004u, 0, 0, 0});
                     // The leading blanks survive into Name, so the brand text is not trimmed.
                     brand(cpu, "      Intel(R) Pentium(R) 4 CPU 2.40GHz");
                   },
                   "Intel", "      Intel(R) Pentium(R) 4 CPU 2.40GHz", 15, 2, 9, true, cpuIntel, true},
        VendorCase{"Intel with only leaf 0x80000001", extendedOnly("GenuineIntel", 0x80000001u, kTsc), "Intel", "", 6,
                   5, 2, true, cpuIntel, true},
        VendorCase{"Intel whose extended maximum lacks bit 31", extendedOnly("GenuineIntel", 0x00000005u, kTsc),
                   "Intel", "Celeron", 6, 5, 2, false, cpuIntel, true},
        VendorCase{"AMD without extended leaves", [](FixtureProcessorSource& cpu) {
                     vendor(cpu, "AuthenticAMD", 1);
                     leaf1(cpu, signature(5, 8, 12), kTsc);
                   },
                   "AMD", "AMD-K6" + registered + "-2 (Model 8)", 5, 8, 12, false, cpuAMD, true},
        VendorCase{"AMD 6/10", [](FixtureProcessorSource& cpu) {
                     vendor(cpu, "AuthenticAMD", 1);
                     leaf1(cpu, signature(6, 10, 0), kTsc);
                   },
                   "AMD", "AMD Athlon" + trademark + " XP (Model 10)", 6, 10, 0, false, cpuAMD, true},
        VendorCase{"AMD 6/5", [](FixtureProcessorSource& cpu) {
                     vendor(cpu, "AuthenticAMD", 1);
                     leaf1(cpu, signature(6, 5, 0), kTsc);
                   },
                   "AMD", "Unknown AMD (Model 5)", 6, 5, 0, false, cpuAMD, true},
        VendorCase{"AMD family 8", [](FixtureProcessorSource& cpu) {
                     vendor(cpu, "AuthenticAMD", 1);
                     leaf1(cpu, signature(8, 1, 0), kTsc);
                   },
                   "AMD", "", 8, 1, 0, false, cpuAMD, true},
        VendorCase{"AMD family 9", [](FixtureProcessorSource& cpu) {
                     vendor(cpu, "AuthenticAMD", 1);
                     leaf1(cpu, signature(9, 1, 0), kTsc);
                   },
                   "AMD", "Unknown AMD Chip", 9, 1, 0, false, cpuAMD, true},
        VendorCase{"AMD whose extended maximum is 0x80000000", extendedOnly("AuthenticAMD", 0x80000000u, kTsc), "AMD",
                   "Am486(R) or Am5x86", 4, 0, 0, false, cpuAMD, true},
        VendorCase{"AMD with extended leaves", [](FixtureProcessorSource& cpu) {
                     vendor(cpu, "AuthenticAMD", 1);
                     leaf1(cpu, signature(6, 5, 2), kTsc);
                     cpu.setLeaf(0x80000000u, {0x80000008u, 0, 0, 0});
                     // The signature in leaf 0x80000001 rather than leaf 1's 6/5/2 gives the
                     // expected 15/1/2 for AMD with extended leaves.
                     cpu.setLeaf(0x80000001u, {signature(15, 1, 2, 0, 7, 8), 0, 0, 0});
                     brand(cpu, "AMD EPYC 7B13");
                   },
                   "AMD", "AMD EPYC 7B13", 15, 1, 2, true, cpuAMD, true},
        VendorCase{"Cyrix without extended leaves", [](FixtureProcessorSource& cpu) {
                     vendor(cpu, "CyrixInstead", 1);
                     leaf1(cpu, signature(5, 2, 0), kTsc);
                   },
                   "Cyrix", "Cyrix 6x86", 5, 2, 0, false, cpuCyrix, true},
        VendorCase{"Cyrix 5/3 has no name", [](FixtureProcessorSource& cpu) {
                     vendor(cpu, "CyrixInstead", 1);
                     leaf1(cpu, signature(5, 3, 0), kTsc);
                   },
                   "Cyrix", "", 5, 3, 0, false, cpuCyrix, true},
        VendorCase{"Cyrix family 7", [](FixtureProcessorSource& cpu) {
                     vendor(cpu, "CyrixInstead", 1);
                     leaf1(cpu, signature(7, 0, 0), kTsc);
                   },
                   "Cyrix", "7x86", 7, 0, 0, false, cpuCyrix, true},
        VendorCase{"Cyrix whose extended maximum is 0x80000000", extendedOnly("CyrixInstead", 0x80000000u, kTsc),
                   "Cyrix", "Cyrix MediaGX", 4, 0, 0, false, cpuCyrix, false},
        VendorCase{"Cyrix with extended leaves", [](FixtureProcessorSource& cpu) {
                     vendor(cpu, "CyrixInstead", 1);
                     cpu.setLeaf(0x80000000u, {0x80000004u, 0, 0, 0});
                     // No leaf 1 is set. Family, model and stepping 6/0/1 and the time stamp bit
                     // come from leaf 0x80000001, which is why a clock is still measured.
                     cpu.setLeaf(0x80000001u, {signature(6, 0, 1, 0xA), 0, 0, kTsc});
                     brand(cpu, "Cyrix M II");
                   },
                   "Cyrix", "Cyrix M II", 6, 0, 1, true, cpuCyrix, true},
        VendorCase{"VIA whose extended maximum is 0x80000000", extendedOnly("CentaurHauls", 0x80000000u, kTsc), "Via",
                   "C3", 4, 0, 0, false, cpuVia, false},
        VendorCase{"VIA without extended leaves", [](FixtureProcessorSource& cpu) {
                     vendor(cpu, "CentaurHauls", 1);
                     leaf1(cpu, signature(6, 9, 8), kTsc);
                   },
                   "Via", "C3", 6, 9, 8, false, cpuVia, true},
        VendorCase{"VIA with extended leaves", [](FixtureProcessorSource& cpu) {
                     vendor(cpu, "CentaurHauls", 1);
                     cpu.setLeaf(0x80000000u, {0x80000004u, 0, 0, 0});
                     // The raw signature 0x673 splits into stepping 3 (bits 0 to 3), model 7 (bits
                     // 4 to 7) and family 6 (bits 8 to 11). The time stamp bit is in edx.
                     cpu.setLeaf(0x80000001u, {0x673, 0, 0, kTsc});
                     brand(cpu, "VIA Samuel 2");
                   },
                   "Via", "VIA Samuel 2", 6, 7, 3, true, cpuVia, true},
        VendorCase{"Transmeta without extended leaves", [](FixtureProcessorSource& cpu) {
                     vendor(cpu, "GenuineTMx86", 1);
                     leaf1(cpu, signature(5, 4, 3), kTsc);
                   },
                   "Transmeta", "Crusoe", 5, 4, 3, false, cpuCrusoe, true},
        VendorCase{"Transmeta extended vendor text", [](FixtureProcessorSource& cpu) {
                     vendor(cpu, "GenuineTMx86", 1);
                     leaf1(cpu, signature(5, 4, 3), kTsc);
                     // text4 takes four characters at the given offset. ebx, edx and ecx hold
                     // offsets 0, 4 and 8, so reading them in that order rebuilds "TransmetaCPU".
                     // With a maximum of 0x80000001 that text becomes the Name.
                     cpu.setLeaf(0x80000000u, {0x80000001u, fakecpu::text4("TransmetaCPU", 0),
                                               fakecpu::text4("TransmetaCPU", 8), fakecpu::text4("TransmetaCPU", 4)});
                   },
                   "Transmeta", "TransmetaCPU", 5, 4, 3, true, cpuCrusoe, true},
        VendorCase{"Transmeta brand string over the vendor text", [](FixtureProcessorSource& cpu) {
                     vendor(cpu, "GenuineTMx86", 1);
                     leaf1(cpu, signature(5, 4, 3), kTsc);
                     cpu.setLeaf(0x80000000u, {0x80000004u, fakecpu::text4("TransmetaCPU", 0),
                                               fakecpu::text4("TransmetaCPU", 8), fakecpu::text4("TransmetaCPU", 4)});
                     // With the maximum raised to 0x80000004, the brand text replaces the vendor
                     // text from leaf 0x80000000.
                     brand(cpu, "Transmeta(tm) Crusoe(tm) Processor TM5800");
                   },
                   "Transmeta", "Transmeta(tm) Crusoe(tm) Processor TM5800", 5, 4, 3, true, cpuCrusoe, true}),
    testsupport::nameFrom(&VendorCase::what));

// Every name the vendor completion gives a processor without extended
// leaves (the tracker stores these texts and compares them).
TEST(ProcessorNames, EveryNameOfTheVendorCompletion) {
  const std::string reg = "\u00AE", tm = "\u2122";
  using Complete = void (*)(TCPURecord&);
  // l2 is in KB, matching the L2Cache sizes that the cache tests derive. Only the Intel rows use
  // l2 and brandIndex to choose between names for one family and model.
  const struct {
    Complete complete;
    int family, model, l2, brandIndex;
    std::string name;
  } cases[] = {
      {CompleteIntelInfo, 4, 1, 0, 0, "Intel 486DX Processor"},
      {CompleteIntelInfo, 4, 2, 0, 0, "Intel 486SX Processor"},
      {CompleteIntelInfo, 4, 3, 0, 0, "Intel DX2 Processor"},
      {CompleteIntelInfo, 4, 4, 0, 0, "Intel 486 Processor"},
      {CompleteIntelInfo, 4, 5, 0, 0, "Intel SX2 Processor"},
      {CompleteIntelInfo, 4, 7, 0, 0, "Write-Back Enhanced Intel DX2 Processor"},
      {CompleteIntelInfo, 4, 8, 0, 0, "Intel DX4 Processor"},
      {CompleteIntelInfo, 4, 0, 0, 0, "Intel 486 Processor"},
      {CompleteIntelInfo, 5, 2, 0, 0, "Pentium"},
      {CompleteIntelInfo, 6, 1, 0, 0, "Pentium Pro"},
      {CompleteIntelInfo, 6, 3, 0, 0, "Pentium II"},
      {CompleteIntelInfo, 6, 5, 0, 0, "Celeron"},
      {CompleteIntelInfo, 6, 5, 1024, 0, "Pentium II Xeon"},
      {CompleteIntelInfo, 6, 5, 2048, 0, "Pentium II Xeon"},
      {CompleteIntelInfo, 6, 5, 512, 0, "Pentium II"},
      {CompleteIntelInfo, 6, 6, 0, 0, "Celeron"},
      {CompleteIntelInfo, 6, 6, 128, 0, "Celeron"},
      {CompleteIntelInfo, 6, 6, 256, 0, "Pentium II"},
      {CompleteIntelInfo, 6, 7, 1024, 0, "Pentium III Xeon"},
      {CompleteIntelInfo, 6, 7, 2048, 0, "Pentium III Xeon"},
      {CompleteIntelInfo, 6, 7, 512, 0, "Pentium III"},
      {CompleteIntelInfo, 6, 8, 0, 1, "Celeron"},
      {CompleteIntelInfo, 6, 8, 0, 2, "Pentium III"},
      {CompleteIntelInfo, 6, 8, 0, 3, "Pentium III Xeon"},
      {CompleteIntelInfo, 6, 8, 0, 4, "Pentium III"},
      {CompleteIntelInfo, 6, 10, 0, 0, "Pentium III Xeon"},
      {CompleteIntelInfo, 6, 11, 0, 0, "Pentium III"},
      {CompleteIntelInfo, 6, 13, 0, 0, "P6 (Model 13)"},
      {CompleteIntelInfo, 15, 0, 0, 1, "Celeron"},
      {CompleteIntelInfo, 15, 0, 0, 8, "Pentium 4"},
      {CompleteIntelInfo, 15, 0, 0, 14, "Xeon"},
      {CompleteIntelInfo, 15, 0, 0, 2, "Pentium 4"},
      {CompleteIntelInfo, 7, 0, 0, 0, "P7"},
      {CompleteCyrixInfo, 4, 0, 0, 0, "Cyrix MediaGX"},
      {CompleteCyrixInfo, 5, 2, 0, 0, "Cyrix 6x86"},
      {CompleteCyrixInfo, 5, 4, 0, 0, "Cyrix GXm"},
      {CompleteCyrixInfo, 5, 3, 0, 0, ""},
      {CompleteCyrixInfo, 6, 0, 0, 0, "6x86MX"},
      {CompleteCyrixInfo, 7, 0, 0, 0, "7x86"},
      {CompleteAMDInfo, 4, 3, 0, 0, "Am486(R) or Am5x86"},
      {CompleteAMDInfo, 5, 0, 0, 0, "AMD-K5 (Model 0)"},
      {CompleteAMDInfo, 5, 1, 0, 0, "AMD-K5 (Model 1)"},
      {CompleteAMDInfo, 5, 2, 0, 0, "AMD-K5 (Model 2)"},
      {CompleteAMDInfo, 5, 3, 0, 0, "AMD-K5 (Model 3)"},
      {CompleteAMDInfo, 5, 6, 0, 0, "AMD-K6" + reg + " (Model 6)"},
      {CompleteAMDInfo, 5, 7, 0, 0, "AMD-K6" + reg + " (Model 7)"},
      {CompleteAMDInfo, 5, 8, 0, 0, "AMD-K6" + reg + "-2 (Model 8)"},
      {CompleteAMDInfo, 5, 9, 0, 0, "AMD-K6" + reg + "-III (Model 9)"},
      {CompleteAMDInfo, 5, 4, 0, 0, "Unknown AMD (Model 4)"},
      {CompleteAMDInfo, 6, 1, 0, 0, "AMD Athlon" + tm + " (Model 1)"},
      {CompleteAMDInfo, 6, 2, 0, 0, "AMD Athlon" + tm + " (Model 2)"},
      {CompleteAMDInfo, 6, 3, 0, 0, "AMD Duron" + tm + " (Model 3)"},
      {CompleteAMDInfo, 6, 4, 0, 0, "AMD Athlon" + tm + " (Model 4)"},
      {CompleteAMDInfo, 6, 6, 0, 0, "AMD Athlon" + tm + " XP (Model 6)"},
      {CompleteAMDInfo, 6, 7, 0, 0, "AMD Duron" + tm + " (Model 7)"},
      {CompleteAMDInfo, 6, 8, 0, 0, "AMD Athlon" + tm + " XP (Model 8)"},
      {CompleteAMDInfo, 6, 10, 0, 0, "AMD Athlon" + tm + " XP (Model 10)"},
      {CompleteAMDInfo, 6, 5, 0, 0, "Unknown AMD (Model 5)"},
      {CompleteAMDInfo, 8, 0, 0, 0, ""},
      {CompleteAMDInfo, 9, 0, 0, 0, "Unknown AMD Chip"},
      {CompleteTransmetaInfo, 5, 4, 0, 0, "Crusoe"},
      {CompleteViaInfo, 6, 9, 0, 0, "C3"},
  };
  // Each row starts from a zeroed record with only family, model, level 2 size and brand index
  // set. This tests the completion functions without ReadProcessorInfo, and the message names the
  // row that fails.
  for (const auto& c : cases) {
    TCPURecord r{};
    r.Family = static_cast<uint8_t>(c.family);
    r.Model = static_cast<uint8_t>(c.model);
    r.L2Cache = static_cast<uint32_t>(c.l2);
    r.IntelSpecific.BrandIndex = static_cast<uint8_t>(c.brandIndex);
    c.complete(r);
    EXPECT_EQ(fieldText(r.Name), c.name) << fieldText(r.Manufacturer) << " " << c.family << "/" << c.model << " L2 "
                                         << c.l2 << " brand index " << c.brandIndex;
  }
}

TEST(ProcessorIdentification, UnknownVendorKeepsItsText) {
  TCPURecord r = identify([](FixtureProcessorSource& cpu) {
    vendor(cpu, "ThisIsAFakeV", 1);
    leaf1(cpu, signature(9, 2, 5), kTsc);
  });
  // An unrecognised vendor still keeps its raw 12-character text, even though Manufacturer reads
  // "Unknown".
  EXPECT_EQ(fieldText(r.VendorIDString), "ThisIsAFakeV");
}

TEST(ProcessorIdentification, NoInstructionLeavesVendorEmptyAndStillTestsDivision) {
  // Nothing is scripted besides turning identification off. The division check still runs and
  // reports no fault, and no clock is read.
  TCPURecord r = identify([](FixtureProcessorSource& cpu) { cpu.cpuidPresent = false; });
  EXPECT_EQ(fieldText(r.VendorIDString), "");
  EXPECT_FALSE(r.HasInstruction);
  EXPECT_TRUE(r.IsFDIVOK);
  EXPECT_EQ(r.FrequencyInfo.RawFreq, 0u);
}

TEST(ProcessorIdentification, TextFieldsAreFixedWidth) {
  // A vendor text of 12 characters and a brand of 48 fill their fields with no terminator.
  TCPURecord r = identify([](FixtureProcessorSource& cpu) {
    vendor(cpu, "GenuineIntel", 1);
    // Leaf 1 edx is 0, so the time stamp bit is clear and no clock is measured here.
    leaf1(cpu, signature(6, 15, 1), 0);
    cpu.setLeaf(0x80000000u, {0x80000004u, 0, 0, 0});
    brand(cpu, std::string(48, 'x'));
  });
  EXPECT_EQ(fieldText(r.Name), std::string(48, 'x'));
  EXPECT_EQ(fieldText(r.VendorIDString), "GenuineIntel");
}

// Feature flags by vendor.
struct FlagCase {
  // The expected flags, in the order the test compares them. sse holds the highest SSE level as
  // one of the vNoSSE to vSSE3 values.
  const char* what;
  Setup setup;
  bool mmx, exMmx, threeDNow, exThreeDNow, is64;
  uint8_t sse;
};

void PrintTo(const FlagCase& c, std::ostream* os) { *os << c.what; }

// Each row feeds a scripted setup to identify and compares only the flag fields.
class FeatureFlags : public testing::TestWithParam<FlagCase> {};

TEST_P(FeatureFlags, FromTheFlagRegisters) {
  const FlagCase& c = GetParam();
  SCOPED_TRACE(c.what);
  TCPURecord r = identify(c.setup);
  EXPECT_EQ(r.MMX, c.mmx);
  EXPECT_EQ(r.ExMMX, c.exMmx);
  EXPECT_EQ(r._3DNow, c.threeDNow);
  EXPECT_EQ(r.Ex3DNow, c.exThreeDNow);
  EXPECT_EQ(r.Is64Bits, c.is64);
  EXPECT_EQ(r.SSE, c.sse);
}

// Leaf 0x80000001 is always set. extended alone decides whether the maximum 0x80000000 reaches it,
// and so whether extEdx counts. leaf1's last two arguments are the brand index and ecx.
Setup intelFlags(uint32_t edx, uint32_t ecx, uint32_t extEdx, bool extended) {
  return [=](FixtureProcessorSource& cpu) {
    vendor(cpu, "GenuineIntel", 1);
    leaf1(cpu, signature(6, 15, 1), edx, 0, ecx);
    cpu.setLeaf(0x80000000u, {extended ? 0x80000001u : 0u, 0, 0, 0});
    cpu.setLeaf(0x80000001u, {0, 0, 0, extEdx});
  };
}

// For AMD, leaf 0x80000001 carries the extended MMX, 3DNow and long-mode bits. The table shows
// they count only when extended is true.
Setup amdFlags(uint32_t edx, uint32_t extEdx, bool extended) {
  return [=](FixtureProcessorSource& cpu) {
    vendor(cpu, "AuthenticAMD", 1);
    leaf1(cpu, signature(6, 4, 1), edx);
    cpu.setLeaf(0x80000000u, {extended ? 0x80000001u : 0u, 0, 0, 0});
    cpu.setLeaf(0x80000001u, {signature(6, 4, 1), 0, 0, extEdx});
  };
}

// kMmx, kSse and kSse2 are bits of leaf 1 edx. kLm and the three below are bits of leaf 0x80000001
// edx.
constexpr uint32_t kMmx = 1u << 23, kSse = 1u << 25, kSse2 = 1u << 26, kLm = 1u << 29;
constexpr uint32_t kExMmx = 1u << 22, k3DNow = 1u << 31, kEx3DNow = 1u << 30;

INSTANTIATE_TEST_SUITE_P(
    Table, FeatureFlags,
    testing::Values(FlagCase{"Intel none", intelFlags(0, 0, kLm, false), false, false, false, false, false, vNoSSE},
                    FlagCase{"Intel MMX SSE", intelFlags(kMmx | kSse, 0, 0, true), true, false, false, false, false,
                             vSSE1},
                    FlagCase{"Intel SSE2", intelFlags(kSse | kSse2, 0, kLm, true), false, false, false, false, true,
                             vSSE2},
                    FlagCase{"Intel SSE3", intelFlags(kSse | kSse2, 1, 0, true), false, false, false, false, false,
                             vSSE3},
                    FlagCase{"Intel SSE2 bit alone", intelFlags(kSse2, 1, 0, true), false, false, false, false, false,
                             vNoSSE},
                    FlagCase{"AMD extended flags", amdFlags(kMmx | kSse | kSse2, kExMmx | k3DNow | kEx3DNow | kLm, true),
                             true, true, true, true, true, vSSE2},
                    FlagCase{"AMD without extended leaves", amdFlags(kMmx | kSse, kExMmx | k3DNow, false), true, false,
                             false, false, false, vSSE1},
                    FlagCase{"VIA from leaf 0x80000001", [](FixtureProcessorSource& cpu) {
                               // No leaf 1 is set, so every flag comes from leaf 0x80000001. The
                               // expected vSSE1 with kSse2 present, and no 64-bit flag, are what
                               // the VIA road gives.
                               vendor(cpu, "CentaurHauls", 1);
                               cpu.setLeaf(0x80000000u, {0x80000001u, 0, 0, 0});
                               cpu.setLeaf(0x80000001u, {0x673, 0, 0, kMmx | kSse | kSse2 | k3DNow});
                             },
                             true, false, true, false, false, vSSE1},
                    FlagCase{"Transmeta MMX only", [](FixtureProcessorSource& cpu) {
                               vendor(cpu, "GenuineTMx86", 1);
                               // Leaf 1 has both MMX and SSE, yet only MMX is expected for
                               // Transmeta.
                               leaf1(cpu, signature(5, 4, 3), kMmx | kSse);
                             },
                             true, false, false, false, false, vNoSSE}),
    testsupport::nameFrom(&FlagCase::what));

// Caches.
struct CacheCase {
  // The sizes are in KB. l2Line is the line size in bytes, and l2Assoc and l3PerSector are the raw
  // counts stored on the record.
  const char* what;
  Setup setup;
  uint32_t l1Data, l1Code, l2, l3;
  uint8_t l2Line, l2Assoc, l3PerSector;
};

void PrintTo(const CacheCase& c, std::ostream* os) { *os << c.what; }

class Caches : public testing::TestWithParam<CacheCase> {};

TEST_P(Caches, FromDescriptors) {
  const CacheCase& c = GetParam();
  SCOPED_TRACE(c.what);
  // Each row scripts its cache leaves and then compares the seven cache fields.
  TCPURecord r = identify(c.setup);
  EXPECT_EQ(r.L1DataCache, c.l1Data);
  EXPECT_EQ(r.L1CodeCache, c.l1Code);
  EXPECT_EQ(r.L2Cache, c.l2);
  EXPECT_EQ(r.L3Cache, c.l3);
  EXPECT_EQ(r.L2LineSize, c.l2Line);
  EXPECT_EQ(r.L2Associativity, c.l2Assoc);
  EXPECT_EQ(r.L3LinesPerSector, c.l3PerSector);
}

// Each entry of runs answers one call of leaf 2 in turn. The low byte of a run's eax is the run
// count, and the rest of its register bytes are descriptors.
Setup intelLeaf2(std::vector<plat::CpuidRegs> runs, uint32_t extendedL2 = 0) {
  return [=](FixtureProcessorSource& cpu) {
    vendor(cpu, "GenuineIntel", 2);
    leaf1(cpu, signature(6, 15, 1), 0);
    cpu.leaves[2] = runs;
    // A nonzero extendedL2 also exposes leaf 0x80000006 with that value in ecx, to check which
    // source wins.
    if (extendedL2 != 0) {
      cpu.setLeaf(0x80000000u, {0x80000006u, 0, 0, 0});
      cpu.setLeaf(0x80000006u, {0, 0, extendedL2, 0});
    }
  };
}

// l1d and l1i go into ecx and edx of leaf 0x80000005, and l2 into ecx of leaf 0x80000006. Leaf 2
// is not used.
Setup extendedCaches(const char* id, uint32_t l1d, uint32_t l1i, uint32_t l2) {
  return [=](FixtureProcessorSource& cpu) {
    vendor(cpu, id, 1);
    leaf1(cpu, signature(6, 4, 1), 0);
    cpu.setLeaf(0x80000000u, {0x80000006u, 0, 0, 0});
    cpu.setLeaf(0x80000001u, {signature(6, 4, 1), 0, 0, 0});
    cpu.setLeaf(0x80000005u, {0, 0, l1d, l1i});
    cpu.setLeaf(0x80000006u, {0, 0, l2, 0});
  };
}

INSTANTIATE_TEST_SUITE_P(
    Table, Caches,
    testing::Values(
        // 0x0C data 16 KB, 0x08 code 16 KB, 0x43 level 2 512 KB, 0x22 level 3 512 KB.
        CacheCase{"Intel descriptors", intelLeaf2({{0x0C080001, 0x00000043, 0x22, 0}}), 16, 16, 512, 512, 32, 4, 2},
        CacheCase{"level-1 sizes add up", intelLeaf2({{0x0A0C0001, 0x00000630, 0, 0}}), 24, 40, 0, 0, 0, 0, 0},
        CacheCase{"extended level 2 wins", intelLeaf2({{0x00440001, 0, 0, 0}}, 0x01006040), 0, 0, 256, 0, 64, 6, 0},
        CacheCase{"no descriptors when the count is 0", intelLeaf2({{0x0C080000, 0x43, 0, 0}}), 0, 0, 0, 0, 0, 0, 0},
        CacheCase{"the last of several runs counts",
                  intelLeaf2({{0x0C080002, 0x45, 0, 0}, {0x00000002, 0x00000041, 0, 0}}), 0, 0, 128, 0, 32, 4, 0},
        CacheCase{"TLB and prefetch rows change nothing", intelLeaf2({{0x00FEFF01, 0x000000F0, 0x5B50, 0}}), 0, 0, 0,
                  0, 0, 0, 0},
        CacheCase{"AMD descriptors", extendedCaches("AuthenticAMD", 0x40020140, 0x40020140, 0x02006140), 64, 64, 512,
                  0, 64, 6, 0},
        CacheCase{"VIA descriptors", extendedCaches("CentaurHauls", 0x40040120, 0x20040120, 0x00404120), 64, 32, 64,
                  0, 32, 4, 0},
        CacheCase{"Transmeta descriptors", extendedCaches("GenuineTMx86", 0x40040120, 0x40040120, 0x01004120), 64,
                  64, 256, 0, 32, 4, 0}),
    testsupport::nameFrom(&CacheCase::what));

TEST(ProcessorIdentification, IntelKeepsDescriptorBytesAndBrandIndex) {
  TCPURecord r = identify([](FixtureProcessorSource& cpu) {
    vendor(cpu, "GenuineIntel", 2);
    // Leaf 1 is given brand index 2 and ecx 0x11, which are kept on the record as they are.
    leaf1(cpu, signature(6, 8, 1), 0, 2, 0x11);
    // The 16 descriptor bytes are the raw bytes of eax, ebx, ecx and edx, low byte first. Index 0
    // is the run count 0x01, index 3 is the top byte of eax, and index 15 is the top byte of edx.
    cpu.setLeaf(2, {0x03020101, 0, 0, 0x44000000});
  });
  EXPECT_EQ(r.IntelSpecific.BrandIndex, 2);
  EXPECT_EQ(r.IntelSpecific.FeatureFlagsECX, 0x11u);
  EXPECT_EQ(r.IntelSpecific.CacheDescriptors[0], 0x01);
  EXPECT_EQ(r.IntelSpecific.CacheDescriptors[3], 0x03);
  EXPECT_EQ(r.IntelSpecific.CacheDescriptors[15], 0x44);
  EXPECT_TRUE(r.HasCacheInfo);
}

TEST(ProcessorIdentification, TransmetaReadsItsOwnLeaves) {
  TCPURecord r = identify([](FixtureProcessorSource& cpu) {
    vendor(cpu, "GenuineTMx86", 1);
    leaf1(cpu, signature(5, 4, 3), 0);
    // The maximum 0x80860007 opens the Transmeta leaves. 0x80860001 gives the revision from ebx
    // and the features from edx, and its ecx goes unchecked.
    cpu.setLeaf(0x80860000u, {0x80860007u, 0, 0, 0});
    cpu.setLeaf(0x80860001u, {0, 0x11, 0x22, 0x2});
    // The 12 characters fill eax to ecx, and edx of 0 ends the text, so reading it as a C string
    // gives exactly "CodeMorphing".
    cpu.setLeaf(0x80860003u, {fakecpu::text4("Code", 0), fakecpu::text4("Morp", 0), fakecpu::text4("hing", 0), 0});
    // eax is the current frequency and ebx the voltage. The 90 in ecx is not checked.
    cpu.setLeaf(0x80860007u, {700, 1350, 90, 0});
  });
  EXPECT_EQ(r.TransmetaSpecific.RevisionABCD, 0x11u);
  EXPECT_EQ(r.TransmetaSpecific.TransmetaFeatures, 0x2u);
  EXPECT_EQ(std::string(r.TransmetaSpecific.TransmetaInformations.data()), "CodeMorphing");
  EXPECT_EQ(r.TransmetaSpecific.CurrentFrequency, 700u);
  EXPECT_EQ(r.TransmetaSpecific.CurrentVoltage, 1350u);
}

TEST(ProcessorIdentification, ViaKeepsCentaurFlags) {
  TCPURecord r = identify([](FixtureProcessorSource& cpu) {
    vendor(cpu, "CentaurHauls", 1);
    // The standard extended maximum is only 0x80000000, yet the Centaur leaves from 0xC0000000 are
    // still read, and edx of 0xC0000001 becomes ExFeatures.
    cpu.setLeaf(0x80000000u, {0x80000000u, 0, 0, 0});
    cpu.setLeaf(0xC0000000u, {0xC0000001u, 0, 0, 0});
    cpu.setLeaf(0xC0000001u, {0, 0, 0, 0xCC});
  });
  EXPECT_EQ(r.ViaSpecific.ExFeatures, 0xCCu);
}

// The clock measurement.
TEST(NormalizeFrequency, SnapsToTheUsualFigures) {
  // The pairs mark the edges: 2041 snaps down to 2033 but 2042 up to 2050, 99 becomes 100, 1
  // becomes 0, and 733, 866 and 2600 stay as they are.
  const std::pair<int64_t, int64_t> cases[] = {
      {1003, 1000}, {1398, 1400}, {2394, 2390}, {733, 733}, {866, 866}, {2010, 2020}, {2041, 2033},
      {2042, 2050}, {0, 0},       {99, 100},    {100, 100}, {133, 133}, {2600, 2600}, {1, 0},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(NormalizeFrequency(in), out) << in;
}

// A processor that measures at a constant rate against a 10 MHz counter.
FixtureProcessorSource clockedCpu(double mhz) {
  FixtureProcessorSource cpu;
  vendor(cpu, "GenuineIntel", 1);
  // The time stamp bit is set, so ReadProcessorInfo will measure with this source.
  leaf1(cpu, signature(6, 15, 1), kTsc);
  cpu.counterFrequency = 10000000;
  cpu.tscMHz = mhz;
  return cpu;
}

TEST(MeasureProcessorClock, RoundsAndNormalizes) {
  const struct {
    double mhz;
    uint32_t raw, norm;
  } cases[] = {{1398.7, 1399, 1400}, {2394.4, 2394, 2390}, {733.3, 733, 733}, {2600.0, 2600, 2600}};
  for (const auto& c : cases) {
    FixtureProcessorSource cpu = clockedCpu(c.mhz);
    TFrequencyInfo f;
    ASSERT_TRUE(MeasureProcessorClock(cpu, f));
    EXPECT_EQ(f.RawFreq, c.raw) << c.mhz;
    EXPECT_EQ(f.NormFreq, c.norm) << c.mhz;
  }
}

TEST(MeasureProcessorClock, ConstantRateStopsAfterThreeRounds) {
  FixtureProcessorSource cpu = clockedCpu(1000);
  TFrequencyInfo f;
  ASSERT_TRUE(MeasureProcessorClock(cpu, f));
  // Three windows of 1,000 ticks at 10 MHz.
  EXPECT_EQ(f.MeasuredMicroseconds, 300u);
  // At 1000 MHz, 300 µs give 300000 cycles. The six priority changes are one raise and one restore
  // for each of three rounds.
  EXPECT_EQ(f.MeasuredCycles, 300000u);
  EXPECT_EQ(cpu.prioritySets.size(), 6u);
}

TEST(MeasureProcessorClock, UnsteadyRateRunsTwentyRounds) {
  FixtureProcessorSource cpu = clockedCpu(1000);
  // The rate jumps at every window, so no three estimates agree.
  cpu.tscAt = [](int64_t ticks) {
    const int64_t round = ticks / 1051;
    return static_cast<uint64_t>(ticks) * (round % 2 ? 101 : 100);
  };
  TFrequencyInfo f;
  ASSERT_TRUE(MeasureProcessorClock(cpu, f));
  // Twenty rounds of 100 µs give 2000 µs, and 40 priority changes, two per round.
  EXPECT_EQ(f.MeasuredMicroseconds, 2000u);
  EXPECT_EQ(cpu.prioritySets.size(), 40u);
}

TEST(MeasureProcessorClock, SettlesWhenTheLastThreeAgree) {
  FixtureProcessorSource cpu = clockedCpu(1000);
  // Three unsteady windows, then a steady rate: rounds 4 to 6 agree.
  cpu.tscAt = [](int64_t ticks) {
    const int64_t steady = 3 * 1051;
    // The multiplier grows 50, 100, 150 over the first three rounds. At the boundary tick 3153, 1
    // + 3153 / 1051 = 4, so this line gives 3153 × 200, which equals the steady line's start with
    // no jump.
    if (ticks <= steady) return static_cast<uint64_t>(ticks) * 50 * (1 + ticks / 1051);
    // After the boundary the count grows by 100 cycles per tick, which is 1000 MHz against the 10
    // MHz counter.
    return static_cast<uint64_t>(steady * 200 + (ticks - steady) * 100);
  };
  TFrequencyInfo f;
  ASSERT_TRUE(MeasureProcessorClock(cpu, f));
  // Six rounds of 100 µs, the last three agreeing, stop the measurement at 600 µs.
  EXPECT_EQ(f.MeasuredMicroseconds, 600u);
}

TEST(MeasureProcessorClock, NoCounterLeavesTheFiguresAlone) {
  FixtureProcessorSource cpu = clockedCpu(1000);
  cpu.counterFrequency = std::nullopt;
  TFrequencyInfo f;
  f.RawFreq = 7;
  // Without a counter frequency the call reports failure before reading any counter, and leaves
  // the given RawFreq of 7 untouched.
  EXPECT_FALSE(MeasureProcessorClock(cpu, f));
  EXPECT_EQ(f.RawFreq, 7u);
  EXPECT_EQ(cpu.counterReads, 0);
}

TEST(MeasureProcessorClock, UnreadablePriorityMeasuresNothing) {
  // The waiting loops never run, so no counter value may enter the figures.
  FixtureProcessorSource cpu = clockedCpu(1000);
  // An unreadable current priority makes the call fail with all figures at zero and no priority
  // change made.
  cpu.priority = std::nullopt;
  TFrequencyInfo f;
  EXPECT_FALSE(MeasureProcessorClock(cpu, f));
  EXPECT_EQ(f.RawFreq, 0u);
  EXPECT_EQ(f.NormFreq, 0u);
  EXPECT_EQ(f.MeasuredMicroseconds, 0u);
  EXPECT_TRUE(cpu.prioritySets.empty());
}

TEST(MeasureProcessorClock, RefusedPriorityStillMeasures) {
  FixtureProcessorSource cpu = clockedCpu(2600);
  // A refused priority change does not stop the measurement; the figure still comes out at 2600.
  cpu.canSetPriority = false;
  TFrequencyInfo f;
  ASSERT_TRUE(MeasureProcessorClock(cpu, f));
  EXPECT_EQ(f.NormFreq, 2600u);
}

TEST(MeasureProcessorClock, PriorityRaisedAndRestoredEachRound) {
  FixtureProcessorSource cpu = clockedCpu(2600);
  cpu.priority = -1;
  TFrequencyInfo f;
  ASSERT_TRUE(MeasureProcessorClock(cpu, f));
  // Each of three rounds raises the priority to 15 and then restores the starting -1, which is
  // also the final priority.
  EXPECT_EQ(cpu.prioritySets, (std::vector<int>{15, -1, 15, -1, 15, -1}));
  EXPECT_EQ(cpu.priority, -1);
}

TEST(MeasureProcessorClock, FailureInsideARoundRestoresPriorityAndPasses) {
  FixtureProcessorSource cpu = clockedCpu(2600);
  cpu.throwAtRead = 1100;  // inside the second round's window
  TFrequencyInfo f;
  // The exception from the counter read propagates out of the call. Before that, the round
  // restores the priority to normal, 0, as the first round did.
  EXPECT_THROW(MeasureProcessorClock(cpu, f), std::runtime_error);
  EXPECT_EQ(cpu.priority, plat::THREAD_PRIORITY_NORMAL);
  EXPECT_EQ(cpu.prioritySets, (std::vector<int>{15, 0, 15, 0}));
}

TEST(MeasureProcessorClock, ZeroFrequencyGivesNoClock) {
  FixtureProcessorSource cpu = clockedCpu(2600);
  // A counter frequency of 0 still counts as success, but leaves both figures at 0.
  cpu.counterFrequency = 0;
  TFrequencyInfo f;
  ASSERT_TRUE(MeasureProcessorClock(cpu, f));
  EXPECT_EQ(f.RawFreq, 0u);
  EXPECT_EQ(f.NormFreq, 0u);
}

TEST(ReadProcessorInfo, NoTimeStampCounterNoClock) {
  FixtureProcessorSource cpu = clockedCpu(2600);
  // Leaf 1 is rewritten with edx 0, clearing the time stamp bit, so ReadProcessorInfo skips the
  // clock even though this source could measure one.
  leaf1(cpu, signature(6, 15, 1), 0);
  TCPURecord r;
  ReadProcessorInfo(cpu, r);
  EXPECT_EQ(r.FrequencyInfo.NormFreq, 0u);
  EXPECT_EQ(r.FrequencyInfo.MeasuredMicroseconds, 0u);
  EXPECT_EQ(cpu.counterReads, 0);
}

TEST(ReadProcessorInfo, FillsTheClock) {
  FixtureProcessorSource cpu = clockedCpu(2394.4);
  TCPURecord r;
  ReadProcessorInfo(cpu, r);
  // The full path gives the same figures as MeasureProcessorClock alone: 2394.4 becomes 2394 and
  // then 2390.
  EXPECT_EQ(r.FrequencyInfo.RawFreq, 2394u);
  EXPECT_EQ(r.FrequencyInfo.NormFreq, 2390u);
  EXPECT_TRUE(r.IsFDIVOK);
}

TEST(RoundHalfEven, HalvesGoToEven) {
  // Halves go to the even neighbour, in both signs. A value beyond the int64 range saturates to
  // INT64_MAX, and NaN gives 0.
  EXPECT_EQ(roundHalfEven(2.5), 2);
  EXPECT_EQ(roundHalfEven(3.5), 4);
  EXPECT_EQ(roundHalfEven(-2.5), -2);
  EXPECT_EQ(roundHalfEven(1e30), INT64_MAX);
  EXPECT_EQ(roundHalfEven(std::nan("")), 0);
}

TEST(FixtureProcessorSource, ReadsLeavesFromJson) {
  // Leaf keys may be hex like "0x0" or decimal like "2". Registers may be hex text, plain numbers,
  // or text without 0x, which reads as decimal, so "010" is 10. A list of lists is a run of
  // answers.
  auto j = nlohmann::ordered_json::parse(R"({
    "hasCpuid": true,
    "leaves": {"0x0": ["0x1", 2, "0x3", "010"], "2": [["0x02", 0, 0, 0], ["0x11", 0, 0, 0]]},
    "counterFrequency": null, "priority": null, "canSetPriority": false, "tscMHz": 5})");
  FixtureProcessorSource cpu(j);
  EXPECT_EQ(cpu.cpuid(0), (plat::CpuidRegs{1, 2, 3, 10}));
  EXPECT_EQ(cpu.cpuid(2).eax, 2u);
  EXPECT_EQ(cpu.cpuid(2).eax, 0x11u);
  // Successive calls of leaf 2 step through the runs and wrap to the first after the last.
  EXPECT_EQ(cpu.cpuid(2).eax, 2u);  // starts over
  // A leaf that is not listed answers with all registers zero. A null counterFrequency or priority
  // gives an empty answer.
  EXPECT_EQ(cpu.cpuid(7), plat::CpuidRegs{});
  EXPECT_FALSE(cpu.performanceFrequency());
  EXPECT_FALSE(cpu.threadPriority());
  // Non-hex text, a negative value, a value wider than 32 bits and a row of fewer than four
  // registers are each rejected with runtime_error.
  for (const char* bad : {R"({"leaves": {"0": ["zz", 0, 0, 0]}})", R"({"leaves": {"0": ["-1", 0, 0, 0]}})",
                          R"({"leaves": {"0": ["0x100000000", 0, 0, 0]}})", R"({"leaves": {"0": [0, 0, 0]}})"})
    EXPECT_THROW(FixtureProcessorSource(nlohmann::ordered_json::parse(bad)), std::runtime_error) << bad;
}

}  // namespace
