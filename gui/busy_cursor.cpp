/*
 * Sets and clears a single Qt wait override cursor, doing nothing unless the application object is
 * a QGuiApplication.
 */
#include "gui/busy_cursor.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

namespace {

bool haveGui() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

}  // namespace

void BusyCursor() {
  if (!haveGui()) return;
  // Changing the existing override adds nothing to Qt's cursor stack.
  if (QGuiApplication::overrideCursor())
    QGuiApplication::changeOverrideCursor(Qt::WaitCursor);
  else
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

void NormalCursor() {
  if (!haveGui()) return;
  while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
}
