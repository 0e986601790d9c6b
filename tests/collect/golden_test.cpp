// The whole scan text of one complete fixture computer, byte for byte.
#include <gtest/gtest.h>

#include "collect/scan_driver.h"
#include "support/test_computer.h"

using namespace testsupport;

// The driver is given the pattern "yyyymmdd hh:mm:ss", and the scan text is expected to open with
// the fixture's time in that form, 20240305 07:08:09, followed by the section files in this order.
TEST(GoldenScan, CompleteFixtureComputerGivesTheExpectedText) {
  const std::string folder = fixturePath("golden");
  TestComputer pc(loadMergedFixture(folder));
  PlatformComputerInfo qvcomputer(*pc.platform);
  RecordingProgress progress;
  ScanDriver driver(pc.ctx, qvcomputer, progress, {"yyyymmdd hh:mm:ss", nullptr, ""});

  ScanText text;
  driver.CollectScanText(text);

  ScanText expected{"20240305 07:08:09"};
  for (const char* tag : {"MACHINE", "CPU", "MEMORY", "OS", "DISK", "NETW", "SOFTWARE", "DISPLAY", "DEVICES", "PRINTER"}) {
    auto lines = readLines(folder + "/" + tag + ".txt");
    ASSERT_FALSE(lines.empty()) << tag;
    expected.insert(expected.end(), lines.begin(), lines.end());
  }
  // The error check runs before the size check, so an error box raised during the scan is reported
  // even when the length also differs. Its message reads front() only when the expectation fails.
  EXPECT_TRUE(pc.errors.boxes.empty()) << pc.errors.boxes.front().caption << ": " << pc.errors.boxes.front().text;
  ASSERT_EQ(text.size(), expected.size());
  // Comparing line by line reports each line that differs, with its index, instead of printing two
  // whole vectors.
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(text[i], expected[i]) << "line " << i;
}
