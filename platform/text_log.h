#pragma once
// Where progress lines go: a window's log memo, or a recorder in tests.
#include <string>

class TextLog {
 public:
  virtual ~TextLog() = default;
  // One line of UTF-8 text, added as the log's new last line.
  virtual void addLine(const std::string& line) = 0;
};
