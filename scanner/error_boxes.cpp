/*
 * Shows errors in a modal critical message box, and wraps Qt's event dispatch so an exception that
 * escapes any event handler is reported through the given reporter instead of ending the program.
 */
#include "scanner/error_boxes.h"

#include <QMessageBox>
#include <exception>

void MessageBoxErrors::showError(const std::string& caption, const std::string& text) {
  QMessageBox::critical(nullptr, QString::fromStdString(caption), QString::fromStdString(text));
}

GuardedApplication::GuardedApplication(int& argc, char** argv, ErrorReporter& boxes)
    : QApplication(argc, argv), boxes_(boxes) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    boxes_.showError("Error", e.what());
  } catch (...) {
    boxes_.showError("Error", "An unexpected error occurred.");
  }
  // After a caught exception the event counts as not handled, and the event loop goes on with the
  // next event.
  return false;
}
