#pragma once
// Error boxes and the application object that shows exceptions no handler
// caught, so the program goes on.
#include <QApplication>

#include "collect/collector.h"

// A modal error box without owner window: error icon, OK button.
class MessageBoxErrors : public ErrorReporter {
 public:
  void showError(const std::string& caption, const std::string& text) override;
};

class GuardedApplication : public QApplication {
 public:
  GuardedApplication(int& argc, char** argv, ErrorReporter& boxes);
  bool notify(QObject* receiver, QEvent* event) override;

 private:
  ErrorReporter& boxes_;
};
