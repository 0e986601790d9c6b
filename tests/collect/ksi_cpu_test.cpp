/*
 * Tests the CPU collector against a fixture computer whose processor is played through canned
 * identification leaves, a timestamp counter and optional management-service and registry data.
 * The fixture's build() replaces the platform, context and processor pointer together, and
 * collect() runs TCPU::GetInfo on a new object each time. Loops that only reshape leaves reuse one
 * platform, while loops that call build() start each case from a fresh computer. The checks cover
 * vendor and model lookup, cache and feature decoding, clock and serial sources, error boxes for
 * failing reads, and the arithmetic of MeasureCPUSpeed.
 */
#include "collect/ksi_cpu.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fake_processor.h"
#include "platform/fixture/fixture_platform.h"
#include "platform/fixture/fixture_processor_source.h"
#include "platform/platform.h"
#include "support/test_support.h"

using fakecpu::kTsc;
using fakecpu::leaf1;
using fakecpu::signature;
using fakecpu::vendor;
using plat::FixtureProcessorSource;

namespace {

// A management service whose one Win32_Processor row has one property.
nlohmann::ordered_json wmiWith(const char* property, const nlohmann::ordered_json& value) {
  // The row carries only the one property, so every other Win32_Processor property the collector
  // asks for is absent.
  nlohmann::ordered_json row = nlohmann::ordered_json::object();
  row[property] = value;
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["wmi"]["available"] = true;
  out["wmi"]["classes"]["Win32_Processor"] = nlohmann::ordered_json::array({row});
  return out;
}

// The text is spliced into JSON before parsing, so it must itself be a JSON object literal. The
// doubled backslashes in the raw string become single ones after parsing, which gives the same key
// that is written with ordinary C++ escapes elsewhere in this file.
nlohmann::ordered_json processorKey(const char* values) {
  return nlohmann::ordered_json::parse(
      std::string(R"({"registry": {"HKLM": {"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0": {"values": )") +
      values + "}}}}");
}

// One fixture computer with a played processor that the test shapes.
class CpuCollector : public testing::Test {
 protected:
  // Building here means tests that never call build() still get the default four-processor Intel
  // computer.
  void SetUp() override { build(nlohmann::ordered_json::object()); }

  void build(nlohmann::ordered_json extra) {
    nlohmann::ordered_json c = {{"identity", {{"processorCount", 4}}}};
    // update() replaces top-level keys rather than merging them, so an extra "wmi" or "registry"
    // is added beside identity, but an extra "identity" would replace processorCount.
    if (extra.is_object()) c.update(extra);
    // The context and processor pointer refer into this platform, so both are rebuilt right after
    // it; keeping the old ones would leave them referring to the destroyed platform.
    platform = plat::makeFixturePlatform(c);
    ctx = std::make_unique<CollectorContext>(CollectorContext{*platform, errors, state});
    // The cast relies on the fixture platform handing out a FixtureProcessorSource.
    cpu = &static_cast<FixtureProcessorSource&>(platform->processor());
    // At 1398.7 MHz, three 100 µs windows give 419610 cycles, which is the figure MeasureCPUSpeed
    // is checked against below.
    cpu->tscMHz = 1398.7;
    // The 2 here is the value the tests read back as MaxStandardLeaf.
    vendor(*cpu, "GenuineIntel", 2);
    leaf1(*cpu, signature(6, 7, 3), kTsc);
  }

  // A new TCPU per call means nothing from an earlier GetInfo leaks into the result.
  std::unique_ptr<TCPU> collect(int mode) {
    auto t = std::make_unique<TCPU>(*ctx);
    t->GetInfo(mode);
    return t;
  }

  // The members are destroyed in reverse order, so ctx, which refers to errors and state, goes
  // before them.
  testsupport::RecordingErrors errors;
  KestrelState state;
  std::unique_ptr<plat::Platform> platform;
  std::unique_ptr<CollectorContext> ctx;
  FixtureProcessorSource* cpu = nullptr;
};

// Vendor strings are matched exactly: UMC with a trailing NUL gets index 6, but the same text with
// a trailing space is unknown and gets index 0.
TEST_F(CpuCollector, VendorTable) {
  const struct {
    std::string text;
    int index;
    const char* vendor;
    const char* vendorEx;
  } cases[] = {
      {"GenuineIntel", 1, "Intel", "Intel Corporation"},
      {"AuthenticAMD", 2, "AMD", "Advanced Micro Devices"},
      {"CyrixInstead", 3, "Cyrix", "Cyrix Corporation"},
      {"CentaurHauls", 4, "IDT", "IDT/Centaur"},
      {std::string("UMC UMC UMC\0", 12), 6, "UMC", "United Microelectronics Corp"},
      {"UMC UMC UMC ", 0, "", ""},
      {"RiseRiseRise", 7, "Rise", "Rise Technology"},
  };
  for (const auto& c : cases) {
    // Each case reuses the platform and only swaps the vendor text, relying on collect() to make a
    // fresh TCPU.
    vendor(*cpu, c.text, 1);
    auto t = collect(0);
    EXPECT_EQ(t->VendorIndex, c.index) << c.text;
    EXPECT_EQ(t->Vendor, c.vendor) << c.text;
    EXPECT_EQ(t->VendorEx, c.vendorEx) << c.text;
  }
}

// The same TCPU is refreshed twice: an unknown vendor resets the index and short name but leaves
// VendorEx from the earlier Intel refresh, while CPUIDVendor stores the raw text.
TEST_F(CpuCollector, UnknownVendorKeepsTheLongNameOfTheLastRefresh) {
  TCPU t(*ctx);
  t.GetInfo(0);
  vendor(*cpu, "ThisIsAFakeV", 1);
  t.GetInfo(0);
  EXPECT_EQ(t.VendorIndex, 0);
  EXPECT_EQ(t.Vendor, "");
  EXPECT_EQ(t.VendorEx, "Intel Corporation");
  EXPECT_EQ(t.CPUIDVendor, "ThisIsAFakeV");
}

TEST_F(CpuCollector, SignatureBrandAndModel) {
  // The fourth signature field comes back as ProcessorType and the last argument as BrandIndex.
  leaf1(*cpu, signature(6, 7, 3, 1), kTsc, 5);
  fakecpu::brand(*cpu, "  Played processor");
  // The low byte 0x01 is the count byte, and 0x43 in EBX gives the 512 KB that, with family 6
  // model 7, selects the Pentium III Katmai row.
  cpu->setLeaf(2, {0x00000001, 0x43, 0, 0});  // 512 KB level 2
  auto t = collect(0);
  EXPECT_TRUE(errors.boxes.empty());
  EXPECT_EQ(t->Count, 4);
  EXPECT_EQ(t->Family, 6);
  EXPECT_EQ(t->Model, 7);
  EXPECT_EQ(t->Stepping, 3);
  EXPECT_EQ(t->ProcessorType, 1);
  EXPECT_EQ(t->BrandIndex, 5);
  EXPECT_EQ(t->MaxStandardLeaf, 2);
  EXPECT_EQ(t->BrandString, "  Played processor");
  EXPECT_EQ(t->Frequency, 1390);  // measured: see MeasureCPUSpeed below
  EXPECT_FALSE(t->FDIVBug);
  EXPECT_EQ(t->VendorID, "Pentium III");
  EXPECT_EQ(t->CodeName, "Katmai (0.25 \u00B5m)");
  EXPECT_EQ(t->Transistors, 9500000);
}

// Every row of the model table (the tracker stores these texts and
// compares them), and keys that have no row.
TEST(LookupProcessorModel, Table) {
  // Code names mix "0,25µm" and "0.25 µm" forms, and the comparisons are exact, so the spacing and
  // decimal mark matter.
  const std::string mu = "\u00B5";
  const struct {
    int vendor, family, model, freq, l2, type, brand;
    std::string name, code;
    int transistors;
  } cases[] = {
      {1, 4, 0, 0, 0, 0, 0, "i80486DX", "P4", 1250000},
      {1, 4, 1, 0, 0, 0, 0, "i80486DX", "P4", 1250000},
      {1, 4, 2, 0, 0, 0, 0, "i80486SX", "P23", 900000},
      {1, 4, 3, 0, 0, 0, 0, "i80486DX2", "P24", 1250000},
      {1, 4, 4, 0, 0, 0, 0, "i80486SL", "P23", 900000},
      {1, 4, 5, 0, 0, 0, 0, "i80486SX2", "P23", 900000},
      {1, 4, 7, 0, 0, 0, 0, "i80486DX2WB", "P24", 1250000},
      {1, 4, 8, 0, 0, 0, 0, "i80486DX4", "P24C", 1600000},
      {1, 4, 9, 0, 0, 0, 0, "i80486DX4WB", "P24C", 1600000},
      {1, 4, 6, 0, 0, 0, 0, "", "", 0},
      {1, 5, 0, 0, 0, 0, 0, "Pentium", "P5 (0,80" + mu + "m)", 3100000},
      {1, 5, 1, 0, 0, 0, 0, "Pentium", "P54C (0,50" + mu + "m)", 3100000},
      {1, 5, 2, 0, 0, 0, 0, "Pentium", "P54C (0,50" + mu + "m)", 3100000},
      {1, 5, 3, 0, 0, 0, 0, "Pentium", "P24T", 0},
      {1, 5, 4, 0, 0, 0, 0, "Pentium MMX", "P55C (0,28" + mu + "m)", 4500000},
      {1, 5, 5, 0, 0, 0, 0, "DX4", "", 0},
      {1, 5, 6, 0, 0, 0, 0, "Pentium", "P5", 0},
      {1, 5, 7, 0, 0, 0, 0, "Pentium", "P54C (0,35" + mu + "m)", 3100000},
      {1, 5, 8, 0, 0, 0, 0, "Pentium MMX (mobile)", "Tillamook (0,25" + mu + "m)", 4500000},
      {1, 5, 9, 0, 0, 0, 0, "Pentium", "", 0},
      {1, 6, 0, 0, 0, 0, 0, "Pentium Pro", "P6 (0.50 " + mu + "m)", 5500000},
      {1, 6, 1, 0, 0, 0, 0, "Pentium Pro", "P6 (0.35 " + mu + "m)", 5500000},
      {1, 6, 2, 0, 0, 0, 0, "Pentium II", "", 0},
      {1, 6, 3, 0, 0, 1, 0, "Pentium II OverDrive", "Klamath (0.35 " + mu + "m)", 7500000},
      {1, 6, 3, 0, 333, 0, 0, "Pentium II", "P6T (0.25 " + mu + "m)", 7500000},
      {1, 6, 4, 0, 0, 0, 0, "Pentium II", "P55CT (P54 OverDrive)", 3100000},
      {1, 6, 5, 0, 0, 0, 0, "Celeron", "Covington (0,25" + mu + "m)", 7500000},
      {1, 6, 5, 0, 512, 0, 0, "Pentium II", "Deschutes (0,25" + mu + "m)", 7500000},
      {1, 6, 5, 0, 513, 0, 0, "Pentium II Xeon", "Deschutes (0.25 " + mu + "m)", 7500000},
      {1, 6, 6, 0, 255, 0, 0, "Celeron A", "Mendocino (0.25 " + mu + "m)", 19000000},
      {1, 6, 6, 0, 256, 0, 0, "Pentium II PE (mobile)", "Dixon (0.25 " + mu + "m)", 27400000},
      {1, 6, 7, 0, 512, 0, 0, "Pentium III", "Katmai (0.25 " + mu + "m)", 9500000},
      {1, 6, 7, 0, 1024, 0, 0, "Pentium III Xeon", "Tanner (0.25 " + mu + "m)", 9500000},
      {1, 6, 8, 0, 0, 0, 0, "Pentium III E", "Coppermine (0.18 " + mu + "m)", 28100000},
      {1, 6, 9, 0, 0, 0, 0, "Pentium II", "", 0},
      {1, 6, 10, 0, 0, 0, 0, "Pentium III Xeon", "", 0},
      {1, 6, 11, 0, 0, 0, 0, "Pentium III", "", 0},
      {1, 6, 13, 0, 0, 0, 0, "Pentium II", "", 0},
      {1, 6, 14, 0, 0, 0, 0, "Pentium II", "", 0},
      {1, 7, 1, 0, 0, 0, 1, "Celeron", "", 0},
      {1, 7, 1, 0, 0, 0, 3, "Pentium III Xeon", "", 0},
      {1, 7, 1, 0, 0, 0, 4, "Pentium IV", "", 0},
      {1, 7, 1, 0, 512, 0, 0, "Pentium III", "", 0},
      {1, 8, 1, 0, 1024, 0, 0, "Pentium III Xeon", "", 0},
      {1, 8, 1, 0, 512, 0, 0, "Pentium III", "", 0},
      {1, 10, 3, 0, 0, 0, 0, "Pentium III Xeon", "", 0},
      {1, 15, 2, 0, 0, 0, 0, "Pentium IV", "", 0},
      {1, 16, 2, 0, 0, 0, 0, "", "", 0},
      {2, 4, 0, 0, 0, 0, 0, "Am486DX", "P4", 1250000},
      {2, 4, 3, 0, 0, 0, 0, "Am486DX2", "P24", 1250000},
      {2, 4, 7, 0, 0, 0, 0, "Am486DX2", "P24", 1250000},
      {2, 4, 8, 0, 0, 0, 0, "Am486DX4", "P24C", 1250000},
      {2, 4, 9, 0, 0, 0, 0, "Am486DX4", "P24C", 1250000},
      {2, 4, 14, 0, 0, 0, 0, "Am5x86", "X5", 1600000},
      {2, 4, 15, 0, 0, 0, 0, "Am5x86", "X5", 1600000},
      {2, 5, 0, 0, 0, 0, 0, "K5", "SSA5 (0.50-0.35 " + mu + "m)", 4300000},
      {2, 5, 1, 0, 0, 0, 0, "K5-5k86 (PR120, PR133)", "5k86 (0.35 " + mu + "m)", 4300000},
      {2, 5, 2, 0, 0, 0, 0, "K5-5k86 (PR120, PR133)", "5k86 (0.35 " + mu + "m)", 4300000},
      {2, 5, 3, 0, 0, 0, 0, "K5-5k86 (PR120, PR133)", "5k86 (0.35 " + mu + "m)", 4300000},
      {2, 5, 6, 0, 0, 0, 0, "K6", "K6 (0.30 " + mu + "m)", 8800000},
      {2, 5, 7, 0, 0, 0, 0, "K6", "Little Foot (0.25 " + mu + "m)", 8800000},
      {2, 5, 8, 0, 0, 0, 0, "K6-II", "Chomper (0.25 " + mu + "m)", 9300000},
      {2, 5, 9, 0, 0, 0, 0, "K6-III", "Slarptooth (0.25 " + mu + "m)", 21300000},
      {2, 5, 13, 0, 0, 0, 0, "K6-II+/K6-III+", "", 0},
      {2, 6, 99, 0, 0, 0, 0, "K7", "Athlon (0.25-0.18 " + mu + "m)", 22000000},
      {2, 15, 1, 0, 0, 0, 0, "", "", 0},
      {3, 4, 0, 20, 0, 0, 0, "Cx486SLC/DLC", "M0.5", 600000},
      {3, 4, 0, 66, 0, 0, 0, "Cx486SLC/DLC", "M0.5", 600000},
      {3, 4, 0, 33, 0, 0, 0, "Cx486S", "M0.6", 600000},
      {3, 4, 0, 50, 0, 0, 0, "Cx486S", "M0.6", 600000},
      {3, 4, 0, 67, 0, 0, 0, "Cx486DX/DX2/DX4", "M0.7", 1100000},
      {3, 4, 0, 40, 0, 0, 0, "", "", 0},
      {3, 4, 4, 0, 0, 0, 0, "Media GX", "Gx86", 24000000},
      {3, 4, 9, 0, 0, 0, 0, "5x86", "M0.9 or M1sc (0.65 " + mu + "m)", 20000000},
      {3, 5, 2, 0, 0, 0, 0, "6x86 and 6x86L", "M1 (0.65 " + mu + "m) and M1L (0.35 " + mu + "m)", 30000000},
      {3, 5, 4, 0, 0, 0, 0, "MediaGXm", "GXm", 24000000},
      {3, 6, 0, 224, 0, 0, 0, "6x86MX (PR166-266)", "M2 (0.35 " + mu + "m)", 65000000},
      {3, 6, 0, 225, 0, 0, 0, "M-II (PR300-433)", "M2 (0.35-0.25 " + mu + "m)", 65000000},
      {3, 6, 5, 0, 0, 0, 0, "VIA Cyrix III", "", 0},
      {4, 5, 4, 0, 0, 0, 0, "WinChip", "C6 (0.35 " + mu + "m)", 54000000},
      {4, 5, 8, 0, 0, 0, 0, "WinChip 2x", "W2x (0.35-0.25 " + mu + "m)", 59000000},
      {4, 5, 9, 0, 0, 0, 0, "WinChip 3", "W3 (0.25 " + mu + "m)", 90000000},
      {5, 5, 0, 0, 0, 0, 0, "Nx586", "Nx5x86 (0.50-0.44 " + mu + "m)", 35000000},
      {5, 5, 6, 0, 0, 0, 0, "Nx686", "HA (0,50" + mu + "m)", 60000000},
      {6, 4, 1, 0, 0, 0, 0, "U5D", "U5D and U5S", 12000000},
      {6, 4, 2, 0, 0, 0, 0, "U5S", "U5D and U5S", 12000000},
      {6, 4, 3, 0, 0, 0, 0, "U486DX2", "U5D and U5S", 12000000},
      {6, 4, 4, 0, 0, 0, 0, "U486SX2", "U5D and U5S", 12000000},
      {6, 4, 9, 0, 0, 0, 0, "", "U5D and U5S", 12000000},
      {7, 4, 0, 0, 0, 0, 0, "mP6", "mP6 (0.25-0.18 " + mu + "m)", 36000000},
      {7, 4, 2, 0, 0, 0, 0, "mP6", "mP6 (0.25-0.18 " + mu + "m)", 36000000},
      {7, 4, 1, 0, 0, 0, 0, "", "", 0},
      {0, 6, 7, 0, 0, 0, 0, "", "", 0},
  };
  for (const auto& c : cases) {
    TProcessorModel m = LookupProcessorModel(c.vendor, c.family, c.model, c.freq, c.l2, c.type, c.brand);
    // The trace is set before the expectations, so each failure names its vendor/family/model
    // triple.
    SCOPED_TRACE(std::to_string(c.vendor) + "/" + std::to_string(c.family) + "/" + std::to_string(c.model));
    EXPECT_EQ(m.Name, c.name);
    EXPECT_EQ(m.CodeName, c.code);
    EXPECT_EQ(m.Transistors, c.transistors);
  }
}

// Leaf 2 bytes are read in order, and a later level-2 byte replaces an earlier one: 0x45 then 0x41
// gives 128, and 0x40 clears the value to 0. In the AMD row, the top bytes of ECX (0x40 = 64) and
// EDX (0x20 = 32) give L1Data and L1Code, and Level1 is their sum of 96.
TEST_F(CpuCollector, CacheTable) {
  const struct {
    const char* what;
    const char* vendorText;
    std::vector<plat::CpuidRegs> leaf2;
    plat::CpuidRegs ext5;
    int level2, level1, l1Data, l1Code;
  } cases[] = {
      {"0x43 then 0x83", "GenuineIntel", {{0x83430001, 0, 0, 0}}, {}, 512, 0, 0, 0},
      {"0x45 then 0x41", "GenuineIntel", {{0x00450001, 0x41, 0, 0}}, {}, 128, 0, 0, 0},
      {"0x40 clears", "GenuineIntel", {{0x00450001, 0x40, 0, 0}}, {}, 0, 0, 0, 0},
      // The count byte takes part in the level-1 walk only.
      {"count byte", "GenuineIntel", {{0x0000000A, 0, 0, 0}}, {}, 0, 0, 8, 0},
      {"count byte is not level 2", "GenuineIntel", {{0x00000043, 0, 0, 0}}, {}, 0, 0, 0, 0},
      {"level-1 bytes", "GenuineIntel", {{0x80060C01, 0x08, 0, 0}}, {}, 0, 16, 16, 16},
      {"several runs", "GenuineIntel", {{0x00440002, 0, 0, 0}, {0x00420002, 0, 0, 0}}, {}, 256, 0, 0, 0},
      {"AMD", "AuthenticAMD", {}, {0, 0x11112222, 0x40020140, 0x20020140}, 0, 96, 64, 32},
      {"Cyrix", "CyrixInstead", {}, {0, 0, 0x00800000, 0}, 0, 16, 0, 0},
      {"Cyrix without 0x80", "CyrixInstead", {}, {0, 0, 0x00400000, 0}, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vendor(*cpu, c.vendorText, 2);
    // Each case replaces the whole leaf-2 sequence and resets the fixture's sequence state, so the
    // runs of the previous case do not carry over.
    cpu->leaves[2] = c.leaf2;
    cpu->nextInSequence.clear();
    // Setting leaf 0x80000005 every time, even to zeros, keeps the previous case's AMD or Cyrix
    // registers from affecting this one.
    cpu->setLeaf(0x80000005u, c.ext5);
    auto t = collect(0);
    EXPECT_EQ(t->Cache->Level2, c.level2);
    EXPECT_EQ(t->Cache->Level1, c.level1);
    EXPECT_EQ(t->Cache->L1Data, c.l1Data);
    EXPECT_EQ(t->Cache->L1Code, c.l1Code);
  }
}

// EBX 0x11112222 is kept as 0x22221111 with its 16-bit halves swapped, while ECX and EDX are kept
// unchanged.
TEST_F(CpuCollector, AMDCacheKeepsRegistersWithHalvesExchanged) {
  vendor(*cpu, "AuthenticAMD", 1);
  cpu->setLeaf(0x80000005u, {0, 0x11112222, 3, 4});
  auto t = collect(0);
  EXPECT_EQ(t->Cache->AMDEBX, 0x22221111u);
  EXPECT_EQ(t->Cache->AMDECX, 3u);
  EXPECT_EQ(t->Cache->AMDEDX, 4u);
}

// Each standard bit is set alone, and the member-pointer sum checks that exactly one flag comes
// out true, so no two flags share a bit.
TEST_F(CpuCollector, FeatureFlags) {
  const struct {
    int bit;
    bool TCPUFeatures::*flag;
  } standard[] = {
      {0, &TCPUFeatures::FPU},    {1, &TCPUFeatures::VME},   {2, &TCPUFeatures::DE},   {3, &TCPUFeatures::PSE},
      {4, &TCPUFeatures::TSC},    {5, &TCPUFeatures::MSR},   {6, &TCPUFeatures::PAE},  {7, &TCPUFeatures::MCE},
      {8, &TCPUFeatures::CX8},    {9, &TCPUFeatures::APIC},  {11, &TCPUFeatures::SEP}, {12, &TCPUFeatures::MTRR},
      {13, &TCPUFeatures::PGE},   {14, &TCPUFeatures::MCA},  {15, &TCPUFeatures::CMOV}, {16, &TCPUFeatures::PAT},
      {17, &TCPUFeatures::PSE36}, {18, &TCPUFeatures::SERIAL}, {23, &TCPUFeatures::MMX}, {24, &TCPUFeatures::XSR},
      {25, &TCPUFeatures::SIMD},
  };
  for (const auto& s : standard) {
    leaf1(*cpu, signature(6, 7, 3), 1u << s.bit);
    auto t = collect(0);
    int set = 0;
    // bool adds as 0 or 1, so set counts the flags that are true.
    for (const auto& other : standard) set += (*t->Features).*other.flag;
    EXPECT_TRUE((*t->Features).*s.flag) << s.bit;
    EXPECT_EQ(set, 1) << s.bit;
  }
  const struct {
    uint32_t edx;
    bool exMmx, ex3DNow, threeDNow;
  } extended[] = {
      {1u << 22, true, false, false}, {1u << 24, true, false, false}, {1u << 30, false, true, false},
      {1u << 31, false, false, true}, {0, false, false, false},
  };
  // Leaf 1 is left from the last standard case (bit 25), and only leaf 0x80000001 changes here:
  // bits 22 and 24 both give EX_MMX, 30 gives EX_3DNOW and 31 gives _3DNOW.
  for (const auto& e : extended) {
    cpu->setLeaf(0x80000001u, {0, 0, 0, e.edx});
    auto t = collect(0);
    EXPECT_EQ(t->Features->EX_MMX, e.exMmx) << e.edx;
    EXPECT_EQ(t->Features->EX_3DNOW, e.ex3DNow) << e.edx;
    EXPECT_EQ(t->Features->_3DNOW, e.threeDNow) << e.edx;
    // The registers kept are those of leaf 1, executed last.
    EXPECT_EQ(t->Features->FEAX, signature(6, 7, 3));
  }
}

// In mode 1, a number or a numeric string for MaxClockSpeed becomes Frequency. Empty, non-numeric
// or null values fall back to the measured 1390, and mode 0 ignores the service altogether.
TEST_F(CpuCollector, ClockFromTheManagementServiceInModeOne) {
  const struct {
    nlohmann::ordered_json maxClock;
    int mode;
    int frequency;
  } cases[] = {
      {2600, 1, 2600}, {"2600", 1, 2600}, {"", 1, 1390}, {"abc", 1, 1390}, {nullptr, 1, 1390}, {2600, 0, 1390},
  };
  for (const auto& c : cases) {
    // Each case rebuilds the computer so that only its own management-service row exists.
    build(wmiWith("MaxClockSpeed", c.maxClock));
    auto t = collect(c.mode);
    EXPECT_EQ(t->Frequency, c.frequency) << c.maxClock.dump() << " mode " << c.mode;
  }
  build(nlohmann::ordered_json::object());  // no management service at all
  EXPECT_EQ(collect(1)->Frequency, 1390);
}

// With UniqueId "Not Available" and bit 18 set, the serial is built from leaf 1 EAX 0x673 and leaf
// 3 EDX then ECX as six dashed groups of four hex digits. Without the bit, the service text stays,
// and any other UniqueId is used as given.
TEST_F(CpuCollector, SerialNumber) {
  const struct {
    const char* uniqueId;
    bool serialFlag;
    const char* expected;
  } cases[] = {
      {"Not Available", true, "0000-0673-1234-5678-9ABC-DEF0"},
      {"Not Available", false, "Not Available"},
      {"ABC", true, "ABC"},
  };
  for (const auto& c : cases) {
    build(wmiWith("UniqueId", c.uniqueId));
    leaf1(*cpu, 0x673, c.serialFlag ? 1u << 18 : 0);
    cpu->setLeaf(3, {0, 0, 0x9ABCDEF0, 0x12345678});
    TCPU t(*ctx);
    // Mode 1 overwrites the preset text, and the second GetInfo in mode 0 must leave the mode-1
    // value alone.
    t.SerialNumber = "kept";
    t.GetInfo(1);
    EXPECT_EQ(t.SerialNumber, c.expected) << c.uniqueId;
    t.GetInfo(0);
    EXPECT_EQ(t.SerialNumber, c.expected) << "mode 0 keeps it";
  }
  // Six groups of four digits plus five dashes make 29 characters.
  EXPECT_EQ(ReadProcessorSerial(*cpu).size(), 29u);
}

TEST_F(CpuCollector, RegistryValues) {
  // Both values come straight from the CentralProcessor\0 key.
  build(processorKey(R"({"VendorIdentifier": "GenuineIntel", "Identifier": "x86 Family 6 Model 7 Stepping 3"})"));
  auto t = collect(0);
  EXPECT_EQ(t->RegistryVendor, "GenuineIntel");
  EXPECT_EQ(t->RegistryIdentifier, "x86 Family 6 Model 7 Stepping 3");
}

// Reading needs no write access: a user without administrator rights still
// gets the values.
TEST_F(CpuCollector, RegistryValuesOfAKeyThatRefusesWriting) {
  auto c = processorKey(R"({"VendorIdentifier": "AuthenticAMD"})");
  // Marking the key unwritable checks that the collector opens it for reading only.
  c["registry"]["HKLM"]["HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0"]["writable"] = false;
  build(c);
  EXPECT_EQ(collect(0)->RegistryVendor, "AuthenticAMD");
}

// A number where text is expected produces one box and stops GetInfo. Count is already 4, but
// Family and Frequency stay 0 and the counter is never read, so the registry read happens before
// identification and measurement.
TEST_F(CpuCollector, RegistryValueOfAnotherTypeEndsGetInfo) {
  build(processorKey(R"({"VendorIdentifier": 7})"));
  auto t = collect(0);
  ASSERT_EQ(errors.boxes.size(), 1u);
  EXPECT_EQ(errors.boxes[0].caption, "TCPU.GetInfo");
  EXPECT_EQ(errors.boxes[0].text, "Invalid data type for 'VendorIdentifier'");
  EXPECT_EQ(t->Count, 4);
  EXPECT_EQ(t->Frequency, 0);
  EXPECT_EQ(t->Family, 0);
  EXPECT_EQ(cpu->counterReads, 0);
}

TEST_F(CpuCollector, FailingInnerObjectsDoNotEndGetInfo) {
  vendor(*cpu, "AuthenticAMD", 1);
  leaf1(*cpu, signature(5, 9, 1), kTsc);
  // Failures of the extended leaves give one box each, features first, then cache, yet the model
  // lookup still yields K6-III for AMD 5/9.
  cpu->failingLeaves = {0x80000001u, 0x80000005u};
  auto t = collect(0);
  ASSERT_EQ(errors.boxes.size(), 2u);
  EXPECT_EQ(errors.boxes[0].caption, "TCPUFeatures.GetInfo");
  EXPECT_EQ(errors.boxes[1].caption, "TCPUCache.GetInfo");
  EXPECT_EQ(t->VendorID, "K6-III");
}

// Without the identification instruction, GetInfo raises no box and leaves the vendor, family,
// frequency and index at their defaults.
TEST_F(CpuCollector, NoIdentificationInstruction) {
  cpu->cpuidPresent = false;
  auto t = collect(0);
  EXPECT_TRUE(errors.boxes.empty());
  EXPECT_EQ(t->CPUIDVendor, "");
  EXPECT_EQ(t->Family, 0);
  EXPECT_EQ(t->Frequency, 0);
  EXPECT_EQ(t->VendorIndex, 0);
}

TEST_F(CpuCollector, MeasureCPUSpeed) {
  // The microsecond total starts at 1: three 100 µs windows count as 301.
  TCPUSpeed s = MeasureCPUSpeed(*cpu);
  // 419610 cycles over 301 µs gives 419610 / 301 ≈ 1394 MHz raw, and the normalised figure is
  // 1390.
  EXPECT_EQ(s.Cycles, 419610u);
  EXPECT_EQ(s.Microseconds, 301u);
  EXPECT_EQ(s.RawFreq, 1394u);
  EXPECT_EQ(s.NormFreq, 1390u);
}

TEST_F(CpuCollector, MeasureCPUSpeedWrapsAt32Bits) {
  cpu->tscMHz = 1000;
  // The counter starts 65536 short of 2^32 and advances past it, yet the count equals 300 µs at
  // 1000 MHz, so the wrap does not disturb the difference.
  cpu->tscAt = [](int64_t ticks) { return 0xFFFF0000ull + static_cast<uint64_t>(ticks) * 100; };
  TCPUSpeed s = MeasureCPUSpeed(*cpu);
  EXPECT_EQ(s.Cycles, 300000u);
}

TEST_F(CpuCollector, MeasureCPUSpeedEmptyWindowEndsTheRounds) {
  cpu->counterFrequency = 1000000000000;  // a window of 1,000 ticks rounds to 0 µs
  // One window of 1000 ticks at 3 cycles per tick gives 3000 cycles; divided by the starting total
  // of 1 µs, that is a raw 3000 MHz.
  cpu->tscAt = [](int64_t ticks) { return static_cast<uint64_t>(ticks) * 3; };
  TCPUSpeed s = MeasureCPUSpeed(*cpu);
  EXPECT_EQ(s.Microseconds, 1u);
  EXPECT_EQ(s.Cycles, 3000u);
  EXPECT_EQ(s.RawFreq, 3000u);
  // The two priority changes belong to the single round that ran before the empty window stopped
  // the loop.
  EXPECT_EQ(cpu->prioritySets.size(), 2u);  // one round only
}

TEST_F(CpuCollector, MeasureCPUSpeedWithoutInstructionOrCounter) {
  cpu->cpuidPresent = false;
  // Without the instruction, no cycles are counted, the total stays at its starting 1 µs and the
  // counter is never read.
  TCPUSpeed s = MeasureCPUSpeed(*cpu);
  EXPECT_EQ(s.Cycles, 0u);
  EXPECT_EQ(s.Microseconds, 1u);
  EXPECT_EQ(s.NormFreq, 0u);
  EXPECT_EQ(cpu->counterReads, 0);

  cpu->cpuidPresent = true;
  // Without a counter frequency, the total is 0 µs and RawFreq is 0, so no division by that zero
  // shows up in the result.
  cpu->counterFrequency = std::nullopt;
  s = MeasureCPUSpeed(*cpu);
  EXPECT_EQ(s.Microseconds, 0u);
  EXPECT_EQ(s.RawFreq, 0u);
}

// Eight digits split into two dashed groups of four.
TEST(InsertGroupDash, SplitsEightDigits) { EXPECT_EQ(InsertGroupDash("0000ABCD"), "0000-ABCD"); }

}  // namespace
