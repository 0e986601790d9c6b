#pragma once
// The settings unit's routines on list views and log memos; the rest of the
// unit, free of widgets, is tracker/core/globini.h.
#include <QList>
#include <QString>
#include <QStringList>

#include "tracker/core/globini.h"

class QPlainTextEdit;
class QTreeWidget;

// A log memo keeps its last kLogMemoLines lines (and no undo history), so
// a batch of any size leaves memory flat.
inline constexpr int kLogMemoLines = 5000;
void limitLogMemo(QPlainTextEdit* memo);
// The lines a log memo shows (0 when empty).
int logMemoLines(const QPlainTextEdit* memo);
void AddLogLine(const QString& line, QPlainTextEdit* memo);

// Replaces the list's columns: one per caption with the width of the same
// index; the last column takes the remaining width. The widths stay the
// columns' minimums for fitListColumns.
void InitListColumns(QTreeWidget* list, const QStringList& captions, const QList<int>& widths);
// Widens each column to its caption and the widest of its few longest
// values (in characters), never below the width InitListColumns gave it;
// the last column still takes the remaining width when that is more. What
// no longer fits scrolls sideways.
void fitListColumns(QTreeWidget* list);
