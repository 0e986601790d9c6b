// The application object both programs run.
#include <gtest/gtest.h>

#include <QEvent>
#include <stdexcept>

#include "tests/gui/gui_app.h"

namespace {

// An exception that no handler catches is shown, and the program goes on.
TEST(GuardedApplication, ShowsEscapedExceptions) {
  guitest::ensureApp();
  struct Thrower : QObject {
    bool event(QEvent*) override { throw std::runtime_error("escaped"); }
  } thrower;
  guitest::appBoxes().boxes.clear();
  QEvent e(QEvent::User);
  QApplication::sendEvent(&thrower, &e);
  ASSERT_EQ(guitest::appBoxes().boxes.size(), 1u);
  EXPECT_EQ(guitest::appBoxes().boxes[0].text, "escaped");
}

}  // namespace
