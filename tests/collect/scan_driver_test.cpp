// The scan road with test doubles: order of the steps, progress, log lines,
// failures.
#include <gtest/gtest.h>

#include <stdexcept>

#include "collect/scan_driver.h"
#include "support/test_computer.h"

using namespace testsupport;

namespace {

// The names double as section tags and event text. The return after the switch covers values
// outside the enumerators.
const char* stepName(ScanStep s) {
  switch (s) {
    case ScanStep::Memory: return "MEMORY";
    case ScanStep::OS: return "OS";
    case ScanStep::Disk: return "DISK";
    case ScanStep::Network: return "NETW";
    case ScanStep::Display: return "DISPLAY";
    case ScanStep::Devices: return "DEVICES";
    case ScanStep::Printers: return "PRINTER";
    case ScanStep::Software: return "SOFTWARE";
    case ScanStep::Machine: return "MACHINE";
  }
  return "?";
}

// A container that records what the driver asks of it.
struct RecordingContainer : CollectorSet {
  std::vector<std::string>& events;
  // The counter goes up in the constructor and down in the destructor, so 0 after a run means
  // every container was freed, even after a throw.
  int& alive;
  // This names the step whose write throws, after its opening tag has been appended.
  std::string failWriting;
  RecordingContainer(std::vector<std::string>& e, int& a, std::string fail)
      : events(e), alive(a), failWriting(std::move(fail)) {
    ++alive;
  }
  ~RecordingContainer() override { --alive; }
  void refresh(ScanStep s) override { events.push_back(std::string("refresh ") + stepName(s)); }
  void write(ScanStep s, ScanText& list) override {
    scantext::appendTag(list, stepName(s));
    // The throw comes after the opening tag, so the text left behind ends with that tag.
    if (failWriting == stepName(s)) throw std::runtime_error("disk writer broke");
    scantext::appendValue(list, "x");
    scantext::appendEndTag(list, stepName(s));
  }
};

struct FakeComputer : ComputerInfo {
  CpuSectionValues values;
  int64_t count = 2;
  // This counts calls to cpu(), so a test can check that a section reads it once.
  int reads = 0;
  CpuSectionValues cpu() override {
    ++reads;
    return values;
  }
  int64_t processorCount() override { return count; }
  std::string localComputerName() override { return "PC01"; }
};

struct DriverRig {
  // The fixed clock is what the first scan line shows, formatted in each test's pattern.
  TestComputer pc{nlohmann::ordered_json{{"system", {{"now", "2024-03-05 07:08:09"}}}}};
  FakeComputer qvcomputer;
  std::vector<std::string> events;
  RecordingProgress progress;
  RecordingLog log;
  int alive = 0;
  std::string failWriting;
  // The driver is declared last because its constructor takes pc.ctx, qvcomputer and progress,
  // which must already be built.
  ScanDriver driver;

  explicit DriverRig(ScanDriverOptions options)
      : driver(pc.ctx, qvcomputer, progress, std::move(options)) {
    // Progress and log write into the same list as the containers, so the test sees the
    // interleaving of all three.
    progress.events = &events;
    log.events = &events;
    // The lambda reads failWriting when the driver calls it, not when it is set up, so a test may
    // set it after the rig is built.
    driver.setContainerFactory([this] { return std::make_unique<RecordingContainer>(events, alive, failWriting); });
  }
};

ScanDriverOptions scannerOptions(TextLog* log) { return {"yyyymmdd hh:mm:ss", log, "PC01"}; }

}  // namespace

TEST(ScanDriver, ScannerRunRefreshesWritesAndLogsInOrder) {
  RecordingLog log;
  DriverRig rig(scannerOptions(nullptr));
  // The log is set through options() after construction; the driver reads it during the run.
  rig.driver.options().log = &rig.log;
  ScanText text;
  rig.driver.CollectScanText(text);

  // The sections are refreshed in one order (positions 0 to 28) and then written in another (30 to
  // 70). MACHINE and CPU come first, and CPU has no refresh of its own. Each write is followed by
  // its log line and then its position.
  const std::vector<std::string> expected = {
      "pos 0",
      "refresh MEMORY", "pos 3", "refresh OS", "pos 6", "refresh DISK", "pos 8", "refresh NETW", "pos 12",
      "refresh DISPLAY", "pos 15", "refresh DEVICES", "pos 18", "refresh PRINTER", "pos 20",
      "refresh SOFTWARE", "pos 23", "refresh MACHINE", "pos 28",
      "log Extracting machine details of PC01...", "pos 30",
      "log Extracting CPU details of PC01...", "pos 33",
      "log Extracting memory details of PC01...", "pos 35",
      "log Extracting OS details of PC01...", "pos 38",
      "log Extracting disk details of PC01...", "pos 41",
      "log Extracting network details of PC01...", "pos 45",
      "log Extracting software details of PC01...", "pos 55",
      "log Extracting display details of PC01...", "pos 58",
      "log Extracting devices details of PC01...", "pos 64",
      "log Extracting printer details of PC01...", "pos 70",
  };
  EXPECT_EQ(rig.events, expected);
  EXPECT_EQ(rig.alive, 0);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text[0], "20240305 07:08:09");
  std::vector<std::string> tags;
  for (const auto& l : text)
    if (l.size() > 1 && l[0] == '<' && l[1] != '/') tags.push_back(l);
  EXPECT_EQ(tags, (std::vector<std::string>{"<MACHINE>", "<CPU>", "<MEMORY>", "<OS>", "<DISK>", "<NETW>",
                                            "<SOFTWARE>", "<DISPLAY>", "<DEVICES>", "<PRINTER>"}));
}

TEST(ScanDriver, TrackerPatternAndNoLogLines) {
  DriverRig rig({"dd/mm/yyyy hh:mm:ss", nullptr, ""});
  ScanText text;
  rig.driver.CollectScanText(text);
  EXPECT_EQ(text[0], "05/03/2024 07:08:09");
  // rfind with position 0 returns 0 only for a prefix, so no event may start with "log ".
  for (const auto& e : rig.events) EXPECT_NE(e.rfind("log ", 0), 0u) << e;
}

TEST(ScanDriver, EmptyComputerNameLeavesNothingBetweenTheWords) {
  DriverRig rig({"yyyymmdd hh:mm:ss", nullptr, ""});
  rig.driver.options().log = &rig.log;
  ScanText text;
  rig.driver.CollectScanText(text);
  // There is one log line per written section, and an empty name leaves "of ..." in each.
  ASSERT_EQ(rig.log.lines.size(), 10u);
  EXPECT_EQ(rig.log.lines[0], "Extracting machine details of ...");
}

TEST(ScanDriver, StopAfterRefreshAddsNoLineAndFreesTheContainer) {
  DriverRig rig(scannerOptions(nullptr));
  ScanText text{"kept"};
  // Passing true stops after the refreshes. Progress ends at 23, the position after SOFTWARE, and
  // MACHINE is never refreshed.
  rig.driver.CollectScanText(text, true);
  EXPECT_EQ(text, ScanText{"kept"});
  EXPECT_EQ(rig.progress.positions.back(), 23);
  EXPECT_EQ(rig.alive, 0);
  for (const auto& e : rig.events) EXPECT_NE(e, "refresh MACHINE");
}

TEST(ScanDriver, WriterFailureEndsTheRunAndLeavesThePartialText) {
  DriverRig rig(scannerOptions(nullptr));
  rig.driver.options().log = &rig.log;
  rig.failWriting = "DISK";
  ScanText text;
  EXPECT_THROW(rig.driver.CollectScanText(text), std::runtime_error);
  EXPECT_EQ(rig.alive, 0);
  EXPECT_EQ(text.back(), "<DISK>");
  // The run ends at DISK's write, before DISK's log line and before position 41. That leaves 38
  // and four lines: machine, CPU, memory and OS.
  EXPECT_EQ(rig.progress.positions.back(), 38);
  ASSERT_EQ(rig.log.lines.size(), 4u);
  EXPECT_EQ(rig.log.lines.back(), "Extracting OS details of PC01...");
}

TEST(ScanDriver, CpuSectionLinesAndTrimming) {
  DriverRig rig(scannerOptions(nullptr));
  // The name is 26 bytes: a control byte, two blanks, 20 characters, two blanks and a NUL. Only
  // the 20 characters survive into the line, and the count of -1 is written as given.
  rig.qvcomputer.values = {"Intel", "GenuineIntel", 2995, 6, 158, 10, std::string("\x01  Intel(R) Core(TM) i7  \0", 26)};
  rig.qvcomputer.count = -1;
  ScanText text;
  rig.driver.AddCPUSection(text);
  EXPECT_EQ(text, (ScanText{"<CPU>", "=Intel", "=GenuineIntel", "=Intel", "=2995", "=6", "=158", "=10", "=0", "=",
                            "=Intel(R) Core(TM) i7", "=-1", "</CPU>"}));
  EXPECT_EQ(rig.qvcomputer.reads, 1);
}

TEST(ScanDriver, CpuNameKeepsNonAsciiAtTheEdges) {
  DriverRig rig(scannerOptions(nullptr));
  // Multibyte UTF-8 sequences stand at both ends; trimming must leave them, as it strips only
  // ASCII blanks and control bytes.
  rig.qvcomputer.values.Name = "\xC2\xA0" "Core\xE2\x84\xA2";
  ScanText text;
  rig.driver.AddCPUSection(text);
  EXPECT_EQ(text[10], "=\xC2\xA0" "Core\xE2\x84\xA2");
}

TEST(ScanDriver, HasScanText) {
  // As these two cases show, the result follows whether the list has lines, not the first
  // argument.
  EXPECT_FALSE(ScanDriver::HasScanText("x", {}));
  EXPECT_TRUE(ScanDriver::HasScanText("", {"20240101 00:00:00"}));
}

// The real container with the fixture platform: a collector failure is
// shown once and the scan still writes all ten sections.
TEST(ScanDriver, RealContainerOnAnEmptyComputerGivesTheSmallestText) {
  TestComputer pc{nlohmann::ordered_json::object()};
  PlatformComputerInfo qvcomputer(*pc.platform);
  RecordingProgress progress;
  ScanDriver driver(pc.ctx, qvcomputer, progress, {"yyyymmdd hh:mm:ss", nullptr, ""});
  ScanText text;
  driver.CollectScanText(text);
  // The time, ten tags, ten end tags, and 13 + 11 + 4 + 12 + 4 value lines.
  EXPECT_EQ(text.size(), 65u);
  EXPECT_EQ(progress.positions.back(), 70);
}
