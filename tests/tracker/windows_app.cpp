// The window tests run on an offscreen display.
#include <QApplication>

#include "tests/tracker/core/db_fixture.h"

namespace qztest {

void ensureApp() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "tracker_tests";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  new QApplication(argc, argv);
}

}  // namespace qztest
