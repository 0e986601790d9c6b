#pragma once
// Rows of the tracker's lists as tall as the letters of their font need:
// the marks over capitals (Ö, Å, É) rise above the font's ascent in common
// fonts, and a row only ascent + descent high cuts them off where the row
// above ends.
#include <QStyledItemDelegate>

class QFontMetrics;

// The least height of a row of one line of text in that font, with a clear
// line above the marks and the grid line below the text.
int textRowHeight(const QFontMetrics& metrics);

// An item delegate whose rows are at least that tall.
class TextRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
