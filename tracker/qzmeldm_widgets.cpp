#include "tracker/qzmeldm_widgets.h"

#include <QCollator>
#include <QHash>
#include <QIcon>
#include <QLocale>
#include <QTreeWidget>
#include <optional>

#include "gui/busy_cursor.h"
#include "tracker/language/vellanguage.h"

TdmWidgets::TdmWidgets(Tdm& dm)
    : dm_(dm), qzLng_(std::make_unique<TvelLanguage>(dm.settings(), dm.errors())) {
  dm_.hourglass = [](bool shown) { shown ? BusyCursor() : NormalCursor(); };
}

TdmWidgets::~TdmWidgets() { dm_.hourglass = nullptr; }

namespace {

// The collator of the locale in use, made again when the locale changes.
// The C locale has no order of letters of its own (it orders by character
// code: "Z" before "a", "Ü" after "z"): the Unicode default order, which
// English uses unchanged, stands in for it.
const QCollator& listCollator() {
  static std::optional<QLocale> madeFor;
  static QCollator collator;
  if (const QLocale now; now != madeFor) {
    madeFor = now;
    const QLocale collation = now.collation();
    collator = QCollator(collation.language() == QLocale::C ? QLocale(QLocale::English) : collation);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
  }
  return collator;
}

}  // namespace

int compareListTexts(const QString& a, const QString& b) { return listCollator().compare(a, b); }

bool ListRow::operator<(const QTreeWidgetItem& other) const {
  const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
  return compareListTexts(text(column), other.text(column)) < 0;
}

namespace {

int fieldIndex(const SelectRows& rows, const QString& name) {
  int i = rows.indexOf(name);
  if (i < 0) throw DbError(QStringLiteral("Field '%1' not found").arg(name).toStdString());
  return i;
}

}  // namespace

int TdmWidgets::fill(SharedTransaction::Kind kind, const QString& sql, const QVariantList& args,
                     const QStringList& columns, QTreeWidget* list, bool& busy, const RowItem& makeItem) {
  busy = true;
  struct BusyReset {
    bool& b;
    ~BusyReset() { b = false; }
  } busyReset{busy};
  int count = 0;
  TxScope tx(dm_.QZIBTrans(), kind);
  {
    const std::unique_ptr<SelectRows> q = dm_.select(sql, args);
    // Rows are built apart and added at once, so a sorted list sorts once
    // rather than after every cell; what was read is added also when a
    // later row fails.
    struct AddRows {
      explicit AddRows(QTreeWidget* list) : l(list), sorted(list->isSortingEnabled()) {}
      QTreeWidget* l;
      bool sorted;
      QList<QTreeWidgetItem*> rows;
      ~AddRows() {
        l->setUpdatesEnabled(false);
        l->setSortingEnabled(false);
        l->addTopLevelItems(rows);
        l->setSortingEnabled(sorted);
        l->setUpdatesEnabled(true);
      }
    } add{list};
    // The columns' places and types, looked up at the first row: every row
    // has the same.
    QList<QPair<int, int>> fields;  // index, SQL type
    while (q->next()) {
      ++count;
      QTreeWidgetItem* item = makeItem(*q);
      add.rows.append(item);
      if (fields.isEmpty() && !columns.isEmpty()) {
        for (const QString& name : columns) {
          const int i = fieldIndex(*q, name);
          fields.append({i, q->sqlType(i)});
        }
      }
      int col = 1;
      for (const auto& [i, type] : fields) item->setText(col++, dm_.formatField(type, q->value(i)));
    }
  }
  tx.commit();
  return count;
}

int TdmWidgets::FillListView(const QString& sql, const QVariantList& args, const QStringList& columns,
                             QTreeWidget* list, bool& busy) {
  return fill(SharedTransaction::Kind::NativeSnapshot, sql, args, columns, list, busy, [](const SelectRows& q) {
    auto* item = new ListRow;
    item->setText(0, q.value(0).toString());
    return item;
  });
}

void TdmWidgets::FillComputerList(int imageIndex, const QString& sql, const QString& captionField,
                                  const QString& suffixField, const QVariantList& args,
                                  const QStringList& columns, QTreeWidget* list, bool& busy) {
  // The fields' places, looked up at the first row, and one icon per
  // picture: every row has the same.
  struct Fields {
    int caption, suffix = -1, user = -1, peripherals = -1;
  };
  std::optional<Fields> at;
  QHash<int, QIcon> icons;
  fill(SharedTransaction::Kind::Driver, sql, args, columns, list, busy, [&](const SelectRows& q) {
    if (!at) {
      at = Fields{fieldIndex(q, captionField)};
      if (!suffixField.trimmed().isEmpty()) at->suffix = fieldIndex(q, suffixField);
      if (imageIndex == 999) {
        at->user = fieldIndex(q, QStringLiteral("USERID"));
        at->peripherals = fieldIndex(q, QStringLiteral("PCOUNT"));
      }
    }
    QString caption = q.value(at->caption).toString();
    if (at->suffix >= 0) {
      QString suffix = q.value(at->suffix).toString();
      if (!suffix.isEmpty()) caption += u'|' + suffix;
    }
    const bool marked = caption.contains(QLatin1String("M*"));
    int image;
    if (imageIndex == 999) {
      const bool user = q.value(at->user).toInt() > 0;
      const bool peripherals = q.value(at->peripherals).toInt() > 0;
      static const int unmarked[2][2] = {{0, 9}, {1, 2}};
      static const int withMark[2][2] = {{11, 14}, {12, 13}};
      image = (marked ? withMark : unmarked)[user][peripherals];
    } else {
      image = marked ? 11 : imageIndex;
    }
    auto* item = new ListRow;
    item->setText(0, caption);
    item->setData(0, kImageIndexRole, image);
    if (image >= 0 && image < imgTool.size()) {
      auto icon = icons.find(image);
      if (icon == icons.end()) icon = icons.insert(image, QIcon(imgTool[image]));
      item->setIcon(0, *icon);
    }
    return item;
  });
}

void TdmWidgets::FillListFromStrings(const QStringList& captions, const QStringList& values,
                                     QTreeWidget* list) {
  list->setUpdatesEnabled(false);
  for (qsizetype i = 0; i < captions.size(); ++i) {
    auto* item = new ListRow;
    item->setText(0, captions[i]);
    item->setText(1, values.value(i));
    list->addTopLevelItem(item);
  }
  list->setUpdatesEnabled(true);
}
