#pragma once
// One recorder per interface the code under test reports through: the error
// boxes, the progress bar and the log.
#include <ostream>
#include <string>
#include <vector>

#include "collect/scan_driver.h"
#include "platform/error_reporter.h"
#include "platform/text_log.h"

namespace testsupport {

struct RecordingErrors : ErrorReporter {
  struct Box {
    std::string caption, text;
    bool operator==(const Box&) const = default;
    friend void PrintTo(const Box& b, std::ostream* os) { *os << '{' << b.caption << ": " << b.text << '}'; }
  };
  std::vector<Box> boxes;
  void showError(const std::string& caption, const std::string& text) override { boxes.push_back({caption, text}); }
};

struct RecordingProgress : ProgressSink {
  std::vector<int> positions;
  std::vector<std::string>* events = nullptr;  // optional shared event log
  void setPosition(int p) override {
    positions.push_back(p);
    if (events) events->push_back("pos " + std::to_string(p));
  }
};

struct RecordingLog : TextLog {
  std::vector<std::string> lines;
  std::vector<std::string>* events = nullptr;  // optional shared event log
  void addLine(const std::string& l) override {
    lines.push_back(l);
    if (events) events->push_back("log " + l);
  }
  bool has(const std::string& line) const {
    for (const auto& l : lines)
      if (l == line) return true;
    return false;
  }
  bool hasPrefix(const std::string& prefix) const {
    for (const auto& l : lines)
      if (l.rfind(prefix, 0) == 0) return true;
    return false;
  }
  // Every line, each ended by "\n".
  std::string all() const {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
  }
};

struct NullLog : TextLog {
  void addLine(const std::string&) override {}
};

}  // namespace testsupport
