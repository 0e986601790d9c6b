#include "gui/message_box_errors.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

void keyboardBackAfter(const std::function<void()>& showBox) {
  const QPointer<QWidget> before = QApplication::activeWindow();
  showBox();
  if (before && before->isVisible()) before->activateWindow();
}

void MessageBoxErrors::showError(const std::string& caption, const std::string& text) {
  keyboardBackAfter(
      [&] { QMessageBox::critical(nullptr, QString::fromStdString(caption), QString::fromStdString(text)); });
}
