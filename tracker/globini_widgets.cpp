#include "tracker/globini_widgets.h"

#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTreeWidget>

#include "gui/memo_log.h"

void limitLogMemo(QPlainTextEdit* memo) { memo->setMaximumBlockCount(kLogMemoLines); }

int logMemoLines(const QPlainTextEdit* memo) {
  return memo->document()->isEmpty() ? 0 : memo->document()->blockCount();
}

void AddLogLine(const QString& line, QPlainTextEdit* memo) {
  MemoLog log(memo);
  AddLogLine(line, log);
}

namespace {
constexpr const char* kMinimumWidthsProperty = "qzColumnMinimums";
}

void InitListColumns(QTreeWidget* list, const QStringList& captions, const QList<int>& widths) {
  list->setColumnCount(0);
  list->setHeaderLabels(captions);
  list->setRootIsDecorated(false);
  for (qsizetype i = 0; i < captions.size(); ++i)
    if (i < widths.size()) list->setColumnWidth(static_cast<int>(i), widths[i]);
  list->header()->setStretchLastSection(true);
  list->setProperty(kMinimumWidthsProperty, QVariant::fromValue(widths));
}

void fitListColumns(QTreeWidget* list) {
  const QList<int> minimums = list->property(kMinimumWidthsProperty).value<QList<int>>();
  // A stretched last column keeps the width set here as its least.
  for (int c = 0; c < list->columnCount(); ++c) {
    list->resizeColumnToContents(c);
    if (c < minimums.size() && list->columnWidth(c) < minimums[c]) list->setColumnWidth(c, minimums[c]);
  }
}
