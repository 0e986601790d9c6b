#pragma once
// The log interface onto a log memo.
#include <functional>
#include <string>

#include "platform/text_log.h"

class QPlainTextEdit;

// Each line (UTF-8) becomes the memo's new last line; a null memo takes
// none.
class MemoLog : public TextLog {
 public:
  // `added` runs after each line, for a window that paints its progress
  // while the thread stays busy.
  explicit MemoLog(QPlainTextEdit* memo, std::function<void()> added = {});
  void addLine(const std::string& line) override;
  // The lines this log added to the memo.
  int linesAdded() const { return added_; }

 private:
  QPlainTextEdit* memo_;
  std::function<void()> onAdded_;
  int added_ = 0;
};
