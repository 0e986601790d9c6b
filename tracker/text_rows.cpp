#include "tracker/text_rows.h"

#include <QFontMetrics>
#include <algorithm>

int textRowHeight(const QFontMetrics& metrics) {
  const QRect ink = metrics.tightBoundingRect(QStringLiteral(u"ÅÉÖÂgjpqy"));
  const int over = std::max(0, -ink.top() - metrics.ascent());
  const int under = std::max(0, ink.bottom() + 1 - metrics.descent());
  // The text is centred on ascent + descent: the larger overhang on both
  // sides, then one line above and one below.
  return metrics.ascent() + metrics.descent() + 2 * (std::max(over, under) + 1);
}

QSize TextRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  size.setHeight(std::max(size.height(), textRowHeight(QFontMetrics(opt.font))));
  return size;
}
