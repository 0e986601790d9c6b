#pragma once
// Error boxes as the programs show them.
#include "platform/error_reporter.h"

// A modal error box without owner window: error icon, OK button.
class MessageBoxErrors : public ErrorReporter {
 public:
  void showError(const std::string& caption, const std::string& text) override;
};
