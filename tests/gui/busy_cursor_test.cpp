// The one hourglass of both programs.
#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <stdexcept>

#include "gui/busy_cursor.h"
#include "tests/gui/gui_app.h"

namespace {

bool hourglassShown() {
  // The hourglass counts as shown only when an override cursor exists and has the wait shape.
  return QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
}

TEST(BusyCursor, NormalCursorEndsTheHourglassHoweverOftenItWasSet) {
  guitest::ensureApp();
  BusyCursor();
  BusyCursor();  // nested, as the import inside a scan does
  EXPECT_TRUE(hourglassShown());
  // One call ends any number of nested BusyCursor calls, leaving no override cursor.
  NormalCursor();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(BusyCursor, TheGuardEndsTheHourglassAlsoWhenItsHandlerFails) {
  guitest::ensureApp();
  try {
    HourGlass busy;
    EXPECT_TRUE(hourglassShown());
    // The guard's destructor runs while the exception unwinds, which removes the hourglass.
    throw std::runtime_error("handler failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
