#pragma once
// Whether the user can see where the keyboard is: each Tab stop of a window
// compared with and without the focus.
#include <QApplication>
#include <QImage>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace qztest {

// The Tab stops of the active `window`, from the focused control round to it
// again, whose look (with a rim of 3 pixels) is the same with the focus as
// without it. Tab goes once round first: a style marks the focus only once
// Tab has been used.
inline QStringList stopsThatShowNoFocus(QWidget* window) {
  QList<QWidget*> stops{QApplication::focusWidget()};
  if (!stops.front()) return {QStringLiteral("(no focus)")};
  for (QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
       QApplication::focusWidget() != stops.front() && stops.size() < 30;
       QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab))
    stops << QApplication::focusWidget();
  const auto look = [&](QWidget* w) {
    QCoreApplication::processEvents();
    return window->grab(QRect(w->mapTo(window, QPoint(-3, -3)), w->size() + QSize(6, 6))).toImage();
  };
  QStringList unseen;
  for (QWidget* stop : stops) {
    stop->setFocus(Qt::TabFocusReason);
    const QImage focused = look(stop);
    stop->clearFocus();
    if (look(stop) == focused)
      unseen << (stop->objectName().isEmpty() ? QString::fromLatin1(stop->metaObject()->className()) : stop->objectName());
  }
  return unseen;
}

}  // namespace qztest
