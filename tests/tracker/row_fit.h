#pragma once
// Whether a list's rows are tall enough for the letters they show.
#include <QAbstractItemView>
#include <QFontMetrics>
#include <QString>
#include <algorithm>

namespace qztest {

// The height a row of one line of `text` needs in `view`'s font: the ink of
// its letters above and below the baseline (or the font's ascent and
// descent, where those are more), a clear line above and the grid line
// below.
inline int rowNeeds(const QAbstractItemView* view, const QString& text) {
  const QFontMetrics fm(view->font());
  const QRect ink = fm.tightBoundingRect(text);
  return std::max(fm.ascent(), -ink.top()) + std::max(fm.descent(), ink.bottom() + 1) + 2;
}

}  // namespace qztest
