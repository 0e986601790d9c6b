#pragma once
// Recorders and fixture helpers shared by the test programs.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "collect/collector.h"
#include "collect/computer_info.h"
#include "collect/scan_driver.h"
#include "platform/platform.h"

namespace testsupport {

struct RecordingErrors : ErrorReporter {
  std::vector<std::pair<std::string, std::string>> shown;  // caption, text
  void showError(const std::string& caption, const std::string& text) override {
    shown.emplace_back(caption, text);
  }
};

struct RecordingProgress : ProgressSink {
  std::vector<int> positions;
  std::vector<std::string>* events = nullptr;  // optional shared event log
  void setPosition(int p) override {
    positions.push_back(p);
    if (events) events->push_back("pos " + std::to_string(p));
  }
};

struct RecordingLog : LogSink {
  std::vector<std::string> lines;
  std::vector<std::string>* events = nullptr;
  void addLine(const std::string& l) override {
    lines.push_back(l);
    if (events) events->push_back("log " + l);
  }
};

// Merges `patch` into `base`: objects merge key by key, anything else is
// replaced.
void deepMerge(nlohmann::ordered_json& base, const nlohmann::ordered_json& patch);
// All *.json files of a folder, merged in file-name order.
nlohmann::ordered_json loadMergedFixture(const std::string& folder);
std::string fixturePath(const std::string& relative);
// Reads a text file's lines (LF or CR LF).
std::vector<std::string> readLines(const std::string& path);
// This computer's name, read apart from the code under test: the first line
// of /etc/hostname that is neither blank nor a comment, else the running
// host name.
std::string thisComputerName();

}  // namespace testsupport
