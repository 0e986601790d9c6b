// Loaded into a real program (LD_PRELOAD) by tests that run it as a user
// would: what its boxes say goes to standard error ("BOX <title>: <text>")
// and each box is closed; with QZ_HOOK_CLICK=<object name> that button is
// clicked once the event loop runs, "CLICKED" is written when the click's
// work is done, and the program ends.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace {

class BoxPrinter : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show)
      if (auto* box = qobject_cast<QMessageBox*>(watched)) {
        std::fprintf(stderr, "BOX %s: %s\n", qPrintable(box->windowTitle()), qPrintable(box->text()));
        std::fflush(stderr);
        QTimer::singleShot(0, box, &QMessageBox::close);
      }
    return false;
  }
};

void startHook() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  qApp->installEventFilter(new BoxPrinter);
  const QString click = qEnvironmentVariable("QZ_HOOK_CLICK");
  if (click.isEmpty()) return;
  QTimer::singleShot(0, qApp, [click] {
    for (QWidget* w : QApplication::allWidgets())
      if (auto* button = qobject_cast<QAbstractButton*>(w); button && button->objectName() == click) {
        button->click();
        std::fprintf(stderr, "CLICKED\n");
        std::fflush(stderr);
        QCoreApplication::exit(0);
        return;
      }
    std::fprintf(stderr, "NO BUTTON %s\n", qPrintable(click));
    QCoreApplication::exit(3);
  });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(startHook)
