#include "tracker/globini_widgets.h"

#include <QFontMetrics>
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
  // Asking the view for the size of every cell of a long list costs more
  // than the list's query: a column is sized from its few longest texts
  // (in characters; a text seen before takes no second place), and only
  // the widest of them is measured whole. A shorter text of wider letters
  // may be cut; its tooltip shows it whole.
  constexpr qsizetype kLongest = 8;
  struct Text {
    QString text;
    int row;
  };
  // A stretched last column keeps the width set here as its least.
  for (int c = 0; c < list->columnCount(); ++c) {
    QList<Text> longest;  // longest first
    longest.reserve(kLongest + 1);
    for (int r = 0; r < rows; ++r) {
      QString text = list->topLevelItem(r)->text(c);
      if (longest.size() == kLongest && text.size() <= longest.last().text.size()) continue;
      if (std::any_of(longest.cbegin(), longest.cend(), [&](const Text& t) { return t.text == text; })) continue;
      auto at = std::find_if(longest.begin(), longest.end(), [&](const Text& t) { return t.text.size() < text.size(); });
      longest.insert(at, {std::move(text), r});
      if (longest.size() > kLongest) longest.removeLast();
    }
    int widestRow = -1, widest = -1;
    for (const Text& t : longest)
      if (const int w = metrics.horizontalAdvance(t.text); w > widest) {
        widest = w;
        widestRow = t.row;
      }
    int width = list->header()->sectionSizeHint(c);
    if (widestRow >= 0) width = std::max(width, list->sizeHintForIndex(list->model()->index(widestRow, c)).width());
    if (c < minimums.size()) width = std::max(width, minimums[c]);
    list->setColumnWidth(c, width);
  }
}
