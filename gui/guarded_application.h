#pragma once
// The application object of both programs, which shows exceptions no handler
// caught so the program goes on, and the display check made before it.
#include <QApplication>

#include "platform/error_reporter.h"

// Made before the application object and dropped after it: when no
// graphical display can be opened (which the application object takes as
// fatal, aborting with advice to reinstall), the program says so on
// standard error and ends with status 1.
class DisplayRequired {
 public:
  explicit DisplayRequired(const char* program);
  ~DisplayRequired();
  DisplayRequired(const DisplayRequired&) = delete;
  DisplayRequired& operator=(const DisplayRequired&) = delete;

 private:
  QtMessageHandler previous_;
};

// The Xlib connection (Display*) the application object holds, for the
// live platform to read the screen through; null before the object is made
// and after it ends, and under a platform other than X11 (offscreen,
// Wayland).
void* applicationXDisplay();

class GuardedApplication : public QApplication {
 public:
  // Also ignores SIGXFSZ from now on: a write past the file-size limit
  // (`ulimit -f`) then fails (EFBIG) and is reported as any failed write,
  // rather than ending the program without a word.
  GuardedApplication(int& argc, char** argv, ErrorReporter& boxes);
  bool notify(QObject* receiver, QEvent* event) override;

 private:
  ErrorReporter& boxes_;
};
