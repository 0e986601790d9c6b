// The CPU section of the golden computer, from its processor fragment.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "collect/computer_info.h"
#include "collect/scan_driver.h"
#include "platform/platform.h"

namespace {

// Discards every position, since the test checks only the section text.
struct NoProgress : ProgressSink {
  void setPosition(int) override {}
};

struct NoBoxes : ErrorReporter {
  // Turns any error the collector reports into a test failure that names its caption, so nothing
  // is shown on screen.
  void showError(const std::string& caption, const std::string&) override { ADD_FAILURE() << caption; }
};

// Splits on newline only. A trailing newline adds no empty last line, and binary reading keeps any
// carriage return inside its line, so the golden file must match the section byte for byte.
ScanText readLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  ScanText lines;
  std::string line;
  std::istringstream split(all.str());
  while (std::getline(split, line)) lines.push_back(line);
  return lines;
}

TEST(ProcessorGolden, CpuSection) {
  const std::string dir = QZ_FIXTURES_DIR "/golden/";
  std::ifstream in(dir + "processor.json");
  ASSERT_TRUE(in);
  nlohmann::ordered_json computer = nlohmann::ordered_json::parse(in);
  // Set before makeFixturePlatform is called, so the platform is built with this count.
  computer["identity"]["processorCount"] = 4;  // the golden computer's count
  auto platform = plat::makeFixturePlatform(computer);

  NoBoxes errors;
  KestrelState state;
  CollectorContext ctx{*platform, errors, state};
  PlatformComputerInfo qvcomputer(*platform);
  NoProgress progress;
  // The empty last argument passes no further options; only AddCPUSection is run on this driver.
  ScanDriver driver(ctx, qvcomputer, progress, {});
  ScanText section;
  driver.AddCPUSection(section);
  EXPECT_EQ(section, readLines(dir + "CPU.txt"));
}

}  // namespace
