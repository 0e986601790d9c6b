// This computer's processor against the kernel's own account of it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include "collect/computer_info.h"
#include "collect/ksi_cpu.h"
#include "collect/processor_identification.h"
#include "platform/common/numbers.h"
#include "platform/common/text.h"
#include "platform/live/live_platform.h"
#include "platform/live/live_processor_source.h"
#include "platform/platform.h"
#include "platform/processor_source.h"
#include "platform/wmi.h"
#include "support/test_support.h"

namespace {

// The first processor's block of /proc/cpuinfo.
std::map<std::string, std::string> cpuinfo() {
  // Reading stops at the first line that is blank after trimming, so only the first processor's
  // block is kept. Lines without a colon are skipped, and a repeated key keeps its last value. If
  // the file cannot be read, the map comes back empty and SetUp skips the test.
  std::map<std::string, std::string> fields;
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (plat::trimAnsi(line).empty()) break;
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    fields[plat::trimAnsi(line.substr(0, colon))] = plat::trimAnsi(line.substr(colon + 1));
  }
  return fields;
}

bool hasFlag(const std::string& flags, const std::string& flag) {
  // Both sides are padded with blanks so only whole words match: "tsc" is not found in "
  // tsc_deadline_timer ", because an underscore follows it there.
  return (" " + flags + " ").find(" " + flag + " ") != std::string::npos;
}

// The result is empty whenever the file's first line does not parse as a strict integer.
std::optional<int64_t> sysNumber(const std::string& path) { return plat::parseInteger(plat::readFirstLine(path)); }

constexpr const char* kCpufreq = "/sys/devices/system/cpu/cpu0/cpufreq/";

class LiveProcessor : public testing::Test {
 protected:
  void SetUp() override {
#if !defined(__x86_64__) && !defined(__i386__)
    GTEST_SKIP() << "no identification instruction on this architecture";
#endif
    // The map is filled before the vendor check, and every test of the fixture reads it.
    info = cpuinfo();
    if (!info.count("vendor_id")) GTEST_SKIP() << "/proc/cpuinfo names no vendor";
  }
  std::map<std::string, std::string> info;
};

TEST_F(LiveProcessor, IdentificationMatchesTheKernel) {
  auto source = plat::makeLiveProcessorSource();
  TCPURecord r;
  ReadProcessorInfo(*source, r);
  ASSERT_TRUE(r.HasInstruction);
  EXPECT_EQ(fieldText(r.VendorIDString), info["vendor_id"]);
  // The brand name is compared only when both the record and the kernel have one, after the
  // record's padding is trimmed.
  if (r.HasExtendedInfo && info.count("model name")) {
    EXPECT_EQ(plat::trimAnsi(fieldText(r.Name)), info["model name"]);
  }
  // The record keeps the four-bit fields of the signature.
  auto family = plat::parseInteger(info["cpu family"]);
  auto model = plat::parseInteger(info["model"]);
  auto stepping = plat::parseInteger(info["stepping"]);
  ASSERT_TRUE(family && model && stepping);
  // The family is capped at 15: a kernel family of 6 stays 6, and 25 becomes 15.
  EXPECT_EQ(r.Family, std::min<int64_t>(*family, 15));
  // Only the low four bits of the model are compared: a kernel model of 158 (0x9E) is expected as
  // 14.
  EXPECT_EQ(r.Model, *model & 0xF);
  EXPECT_EQ(r.Stepping, *stepping);
  EXPECT_TRUE(r.IsFDIVOK);
}

TEST_F(LiveProcessor, ClockNearTheKernelFigure) {
  if (!hasFlag(info["flags"], "tsc")) GTEST_SKIP() << "no time-stamp counter";
  auto source = plat::makeLiveProcessorSource();
  TCPURecord r;
  ReadProcessorInfo(*source, r);
  // NormFreq is in MHz, while the sysfs files give kHz, hence the divisions by 1000.
  const double measured = r.FrequencyInfo.NormFreq;
  ASSERT_GT(measured, 0);
  EXPECT_GT(r.FrequencyInfo.MeasuredMicroseconds, 0u);
  std::string dir = kCpufreq;
  // Three sources are tried in turn, and the first one present decides. With a base_frequency of
  // 2,900,000 kHz, the tolerance is 435 MHz, so 2465 to 3335 MHz passes.
  if (auto base = sysNumber(dir + "base_frequency")) {
    EXPECT_NEAR(measured, *base / 1000.0, *base / 1000.0 * 0.15);
  } else if (auto maxKhz = sysNumber(dir + "cpuinfo_max_freq")) {
    // The counter runs at the base clock, somewhere between the limits.
    auto minKhz = sysNumber(dir + "cpuinfo_min_freq").value_or(0);
    EXPECT_GE(measured, minKhz / 1000.0 * 0.8);
    EXPECT_LE(measured, *maxKhz / 1000.0 * 1.2);
  } else {
    auto mhz = plat::parseDecimal(info["cpu MHz"]);
    if (!mhz) GTEST_SKIP() << "the kernel gives no clock figure";
    EXPECT_NEAR(measured, *mhz, *mhz * 0.15);
  }
}

TEST_F(LiveProcessor, PriorityIsTheSameAfterMeasuring) {
  // On Linux, getpriority and setpriority with PRIO_PROCESS act on a single thread when given a
  // thread id. The measuring thread's own level is therefore what gets checked.
  const id_t tid = static_cast<id_t>(syscall(SYS_gettid));
  const int original = getpriority(PRIO_PROCESS, tid);
  auto source = plat::makeLiveProcessorSource();
  TFrequencyInfo f;
  MeasureProcessorClock(*source, f);
  EXPECT_EQ(getpriority(PRIO_PROCESS, tid), original);

  // A thread already at the level that reads as time-critical gets that
  // level back, not a higher one. Setting it needs privileges.
  if (setpriority(PRIO_PROCESS, tid, -15) != 0) GTEST_SKIP() << "may not raise the priority";
  MeasureProcessorClock(*source, f);
  EXPECT_EQ(getpriority(PRIO_PROCESS, tid), -15);
  // The original level is put back so that later tests run unchanged. This is not reached when
  // raising the level was refused, because the test skipped before it.
  setpriority(PRIO_PROCESS, tid, original);
}

TEST_F(LiveProcessor, CollectorAndComputerInfo) {
  auto platform = plat::makeLivePlatform();
  testsupport::RecordingErrors errors;
  KestrelState state;
  CollectorContext ctx{*platform, errors, state};
  TCPU cpu(ctx);
  cpu.GetInfo(1);
  // gtest streams the message only when the check fails, so front() is called only when at least
  // one box exists.
  EXPECT_TRUE(errors.boxes.empty()) << errors.boxes.front().caption << ": " << errors.boxes.front().text;
  EXPECT_EQ(cpu.CPUIDVendor, info["vendor_id"]);
  // The collector's count must equal the number of processors the system reports as online.
  EXPECT_EQ(cpu.Count, sysconf(_SC_NPROCESSORS_ONLN));
  EXPECT_GT(cpu.Frequency, 0);
  if (info.count("model name")) {
    EXPECT_EQ(plat::trimAnsi(cpu.BrandString), info["model name"]);
  }

  // This is the second path to the same figures: the section values come from the platform, not
  // from TCPU.
  PlatformComputerInfo qvcomputer(*platform);
  CpuSectionValues v = qvcomputer.cpu();
  EXPECT_EQ(v.VendorIDString, info["vendor_id"]);
  EXPECT_FALSE(v.Manufacturer.empty());
  EXPECT_GT(v.NormFreq, 0);
}

TEST(LiveProcessorWmi, MaxClockSpeedFromCpufreq) {
  auto rows = plat::liveProcessorWmiRows();
  auto maxKhz = sysNumber(std::string(kCpufreq) + "cpuinfo_max_freq");
  // Without cpufreq no query row is expected at all.
  if (!maxKhz) {
    EXPECT_TRUE(rows.empty());
    return;
  }
  ASSERT_EQ(rows.size(), 1u);
  const plat::WmiValue* v = plat::findProperty(rows[0], "MaxClockSpeed");
  ASSERT_NE(v, nullptr);
  // kHz is rounded to the nearest MHz: 2,899,600 becomes 2900, and 3,400,499 becomes 3400.
  EXPECT_EQ(v->integer, (*maxKhz + 500) / 1000);
}

}  // namespace
