#pragma once
// The application object of the gui tests: the programs' own guarded one,
// offscreen, whose error boxes are recorded.
#include "gui/guarded_application.h"
#include "support/recorders.h"

namespace guitest {

inline testsupport::RecordingErrors& appBoxes() {
  static testsupport::RecordingErrors boxes;
  return boxes;
}

inline void ensureApp() {
  static int argc = 1;
  static char arg0[] = "gui_tests";
  static char* argv[] = {arg0, nullptr};
  static GuardedApplication* app = nullptr;
  if (!app) app = new GuardedApplication(argc, argv, appBoxes());
}

}  // namespace guitest
