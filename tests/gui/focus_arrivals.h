#pragma once
// Ways the keyboard focus comes to a control of a real window, and the check
// that the control holding it shows it, for every window's tests.
#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QTest>
#include <QWidget>
#include <string>
#include <vector>

#include "gui/keyboard_focus.h"

namespace guitest {

// `window` shown and made the active window, as a window manager does.
inline bool showActive(QWidget* window) {
  window->show();
  window->activateWindow();
  return QTest::qWaitFor([&] { return QApplication::activeWindow() == window; });
}

// An error box without owner window comes over `window`, takes the
// keyboard, and is closed with Return: `window` has the keyboard again.
inline bool aBoxComesAndGoes(QWidget* window) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), QStringLiteral("failed"), QMessageBox::Ok);
  if (!showActive(&box)) return false;
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  return !box.isVisible() && QTest::qWaitFor([&] { return QApplication::activeWindow() == window; });
}

// "" when the control that has the keyboard focus shows it, else the name of
// the control that has the focus without showing it.
inline std::string focusNotShown() {
  QCoreApplication::processEvents();
  const QWidget* focus = QApplication::focusWidget();
  if (!focus) return "(no focus)";
  if (showsFocusFrame(focus)) return {};
  return focus->objectName().isEmpty() ? focus->metaObject()->className() : focus->objectName().toStdString();
}

// Tab from the focused control round to it again: each stop that does not
// show the focus.
inline std::vector<std::string> tabStopsNotShown() {
  std::vector<std::string> unseen;
  QWidget* first = QApplication::focusWidget();
  if (!first) return {"(no focus)"};
  int stops = 0;
  do {
    const std::string missing = focusNotShown();
    if (!missing.empty()) unseen.push_back(missing);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  } while (QApplication::focusWidget() != first && ++stops < 40);
  return unseen;
}

}  // namespace guitest
