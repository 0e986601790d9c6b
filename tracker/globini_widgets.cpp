#include "tracker/globini_widgets.h"

#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTreeWidget>
#include <algorithm>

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
  const QFontMetrics metrics(list->font());
  const int rows = list->topLevelItemCount();
  // A stretched last column keeps the width set here as its least.
  for (int c = 0; c < list->columnCount(); ++c) {
    // Only the cell with the widest text is measured whole: asking the view
    // for every cell of a long list costs more than the list's query.
    // A text too short to beat the widest so far, however wide its letters,
    // and a text seen before are not measured again.
    int widestRow = -1, widest = -1;
    QHash<QString, int> measured;
    for (int r = 0; r < rows; ++r) {
      const QString text = list->topLevelItem(r)->text(c);
      if (text.size() * qint64(metrics.maxWidth()) <= widest) continue;
      auto known = measured.constFind(text);
      if (known == measured.cend()) known = measured.insert(text, metrics.horizontalAdvance(text));
      if (*known > widest) {
        widest = *known;
        widestRow = r;
      }
    }
    int width = list->header()->sectionSizeHint(c);
    if (widestRow >= 0) width = std::max(width, list->sizeHintForIndex(list->model()->index(widestRow, c)).width());
    if (c < minimums.size()) width = std::max(width, minimums[c]);
    list->setColumnWidth(c, width);
  }
}
