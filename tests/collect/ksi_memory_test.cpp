/*
 * Checks the memory collector end to end: a test computer is built from JSON, `GetInfo` reads its
 * memory status, and `WriteSection` writes a `<MEMORY>` block of four size lines. The lines are,
 * in order, total physical memory, page file, virtual memory and free physical memory, each in
 * megabytes. A failure in the system-information part must leave the status figures intact. Other
 * tests check how `/proc/meminfo` text becomes a `MemoryStatus`, and the live test compares the
 * collector with `/proc/meminfo` and `sysinfo` on this machine.
 */
#include "collect/ksi_memory.h"

#include <gtest/gtest.h>
#include <sys/sysinfo.h>

#include <clocale>
#include <fstream>
#include <sstream>

#include "platform/live/live_memory_source.h"
#include "platform/memory_source.h"
#include "support/scoped_locale.h"
#include "sysinfo_fixture.h"

using namespace sysinfo_test;

namespace {

// Runs the collector on a computer that has only the given memory data, then returns its section;
// any error box fails the calling test.
ScanText memorySection(const json& memory) {
  TestComputer pc(json{{"memory", memory}}, 0);
  TMemory m(pc.ctx);
  m.GetInfo();
  EXPECT_TRUE(pc.errors.boxes.empty());
  ScanText text;
  m.WriteSection(text);
  return text;
}

}  // namespace

// Without a `GetInfo` call, every figure is zero, so all four size lines read "=0".
TEST(TMemory, FreshCollectorWritesFourZeroLines) {
  TestComputer pc(json::object(), 0);
  TMemory m(pc.ctx);
  ScanText text;
  m.WriteSection(text);
  EXPECT_EQ(text, (ScanText{"<MEMORY>", "=0", "=0", "=0", "=0", "</MEMORY>"}));
}

TEST(TMemory, LinesAreTotalPageFileVirtualThenFree) {
  ScanText text = memorySection({{"status",
                                  {{"totalPhys", 536870912},
                                   {"availPhys", 1048576},
                                   {"totalPageFile", 3221225472},
                                   {"totalVirtual", 2147352576}}}});
  // Each figure is bytes divided by 1048576: 3221225472 gives 3072, and 2147352576 gives 2047.875,
  // which rounds to 2047.88. The free line comes last even though `availPhys` is the second key
  // given.
  EXPECT_EQ(text, (ScanText{"<MEMORY>", "=512", "=3072", "=2047.88", "=1", "</MEMORY>"}));
}

namespace {

// Each case sets only `totalPhys` and reads the first size line. Whole results print without
// decimals, so 512.00 becomes "=512". For example, 1073741823 bytes is 1023.999999 MB, which
// rounds up to "=1024".
void expectMegabyteLines() {
  struct Case {
    uint64_t bytes;
    const char* line;
  };
  const Case cases[] = {
      {536870912, "=512"},
      {3221225472, "=3072"},
      {0, "=0"},
      {536346624, "=511.5"},
      {1073741823, "=1024"},          // the rounding carries into the whole part
      {5368709120, "=5120"},          // beyond 32 bits: never 4096
      {25274609664ull, "=24103.75"},  // a 24 GB computer
      {1179648, "=1.13"},             // exactly 1.125: halves away from zero
  };
  for (const auto& c : cases) {
    ScanText text = memorySection({{"status", {{"totalPhys", c.bytes}}}});
    // Index 1, because index 0 holds the "<MEMORY>" tag.
    EXPECT_EQ(text.at(1), c.line) << c.bytes;
  }
}

}  // namespace

TEST(TMemory, SizesAreMegabytesWithAtMostTwoDecimals) { expectMegabyteLines(); }

// A decimal-comma locale must not leak into the scan text.
TEST(TMemory, SizesIgnoreADecimalCommaLocale) {
  QZ_LOCALE_OR_SKIP(LC_NUMERIC, "de_DE.UTF-8");
  expectMegabyteLines();
}

// The system-information failure raises one box under "TMemory.GetInfo", while the status read
// before it survives. The page size and the three resource figures stay zero, and the free line
// shows 268435456 / 1048576 = 256.
TEST(TMemory, FailingSystemInfoKeepsTheMemoryFiguresAndShowsOneBox) {
  TestComputer pc(json{{"memory",
                    {{"status", {{"totalPhys", 536870912}, {"availPhys", 268435456}}},
                     {"systemInfo", {{"fail", "system information unavailable"}}}}}}, 0);
  TMemory m(pc.ctx);
  m.GetInfo();
  EXPECT_EQ(pc.errors.boxes, (Boxes{{"TMemory.GetInfo", "system information unavailable"}}));
  EXPECT_EQ(m.PhysicalTotal(), 536870912u);
  EXPECT_EQ(m.PageSize(), 0u);
  EXPECT_EQ(m.Win9x_SystemRes() + m.Win9x_GDIRes() + m.Win9x_UserRes(), 0);
  ScanText text;
  m.WriteSection(text);
  EXPECT_EQ(text.at(1), "=512");
  EXPECT_EQ(text.at(4), "=256");
}

TEST(MemoryStatusFromProc, UsesAvailableMemoryAndAddsSwapToTheCommitLimit) {
  const char* meminfo =
      "MemTotal:       24682196 kB\nMemFree:         1000000 kB\nMemAvailable:   20000000 kB\n"
      "Buffers:          100 kB\nCached:          5000 kB\nSwapTotal:       2097148 kB\nSwapFree:        1048576 kB\n";
  // The last argument becomes `totalVirtual`, and the second one is subtracted from it to give
  // `availVirtual`.
  plat::MemoryStatus m = plat::memoryStatusFromProc(meminfo, 4096 * 1024, 1ull << 40);
  EXPECT_EQ(m.totalPhys, 24682196ull * 1024);
  EXPECT_EQ(m.availPhys, 20000000ull * 1024);
  // The commit limit is physical memory plus swap, converted from kB to bytes; the available
  // commit likewise adds `SwapFree` to `MemAvailable`.
  EXPECT_EQ(m.totalPageFile, (24682196ull + 2097148) * 1024);
  EXPECT_EQ(m.availPageFile, (20000000ull + 1048576) * 1024);
  EXPECT_EQ(m.totalVirtual, 1ull << 40);
  EXPECT_EQ(m.availVirtual, (1ull << 40) - 4096 * 1024);
  // The load is the used share of physical memory, cut to a whole percent: (24682196 − 20000000) /
  // 24682196 = 18.97 %, which gives 18.
  EXPECT_EQ(m.memoryLoad, 18u);
}

TEST(MemoryStatusFromProc, OldKernelsWithoutMemAvailableCountFreeBuffersAndCache) {
  plat::MemoryStatus m =
      plat::memoryStatusFromProc("MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 20 kB\nCached: 300 kB\n", 0, 0);
  // Without `MemAvailable`, free memory is `MemFree` + `Buffers` + `Cached` = 100 + 20 + 300 = 420
  // kB. With no swap lines, the page file equals physical memory, and text without `MemTotal`
  // throws.
  EXPECT_EQ(m.availPhys, 420u * 1024);
  EXPECT_EQ(m.totalPageFile, 1000u * 1024);
  EXPECT_THROW(plat::memoryStatusFromProc("MemFree: 1 kB\n", 0, 0), std::runtime_error);
}

TEST(TMemoryLive, PhysicalTotalIsMemTotal) {
  std::ifstream in("/proc/meminfo");
  if (!in) GTEST_SKIP() << "no /proc/meminfo";
  std::string name;
  uint64_t kb = 0;
  in >> name >> kb;
  // The first field of `/proc/meminfo` must be `MemTotal`, so that `kb` is the total in kB.
  ASSERT_EQ(name, "MemTotal:");
  struct sysinfo si {};
  ASSERT_EQ(sysinfo(&si), 0);

  TestComputer pc = TestComputer::live();
  TMemory m(pc.ctx);
  m.GetInfo();
  EXPECT_TRUE(pc.errors.boxes.empty());
  EXPECT_EQ(m.PhysicalTotal(), kb * 1024);
  EXPECT_EQ(m.PhysicalTotal(), static_cast<uint64_t>(si.totalram) * si.mem_unit);
  EXPECT_LE(m.PhysicalFree(), m.PhysicalTotal());
  EXPECT_LE(m.PhysicalTotal(), m.PageFileTotal());
  EXPECT_GT(m.PageSize(), 0u);
  ScanText text;
  m.WriteSection(text);
  // The first size line must lie within half a hundredth of MemTotal converted from kB to MB.
  EXPECT_NEAR(std::stod(text.at(1).substr(1)), kb / 1024.0, 0.005);
}
