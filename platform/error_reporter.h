#pragma once
// Where a failure is shown: a modal error box in the programs, a recorder in
// tests.
#include <string>

class ErrorReporter {
 public:
  virtual ~ErrorReporter() = default;
  virtual void showError(const std::string& caption, const std::string& text) = 0;
};
