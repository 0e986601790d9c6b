// The core's tests run without a display.
#include <QCoreApplication>

#include "tests/tracker/core/db_fixture.h"

namespace qztest {

void ensureApp() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "tracker_core_tests";
  static char* argv[] = {name, nullptr};
  new QCoreApplication(argc, argv);
}

}  // namespace qztest
