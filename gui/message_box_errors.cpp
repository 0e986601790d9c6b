/*
 * Shows each error as a critical Qt message box with no parent window.
 */
#include "gui/message_box_errors.h"

#include <QMessageBox>

void MessageBoxErrors::showError(const std::string& caption, const std::string& text) {
  QMessageBox::critical(nullptr, QString::fromStdString(caption), QString::fromStdString(text));
}
