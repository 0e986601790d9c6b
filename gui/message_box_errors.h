#pragma once
// Error boxes as the programs show them.
#include <functional>

#include "platform/error_reporter.h"

// Runs `showBox`, which shows a box without owner window until the user
// closes it; then the window that had the keyboard before has it again. A
// window manager gives the keyboard back to the window a box belonged to,
// and a box without owner belongs to none.
void keyboardBackAfter(const std::function<void()>& showBox);

// A modal error box without owner window: error icon, OK button.
class MessageBoxErrors : public ErrorReporter {
 public:
  void showError(const std::string& caption, const std::string& text) override;
};
