/*
 * Appends each line to the Qt memo as UTF-8, counts it, then runs the optional callback; a null
 * memo drops the line.
 */
#include "gui/memo_log.h"

#include <QPlainTextEdit>

MemoLog::MemoLog(QPlainTextEdit* memo, std::function<void()> added) : memo_(memo), onAdded_(std::move(added)) {}

void MemoLog::addLine(const std::string& line) {
  if (!memo_) return;
  memo_->appendPlainText(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
  ++added_;
  if (onAdded_) onAdded_();
}
