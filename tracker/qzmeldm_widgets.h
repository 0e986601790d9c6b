#pragma once
// The data module's part that shows in widgets, kept out of the widget-free
// core (tracker/core/qzmeldm.h): the image lists the main window fills and
// its controls show, the language component through which the main window
// applies its texts, and the list fillers.
#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QTreeWidgetItem>
#include <QVariant>
#include <functional>
#include <memory>

#include "tracker/core/qzmeldm.h"

class QTreeWidget;
class TvelLanguage;

using ImageList = QList<QPixmap>;

// Item data role that holds a list item's image index.
inline constexpr int kImageIndexRole = Qt::UserRole + 1;

// The order of the tracker's lists: the way the user's locale reads text (its
// collation), without regard to case; in the C locale the Unicode default
// order. Below, at or above 0 as `a` comes before, with or after `b`.
int compareListTexts(const QString& a, const QString& b);

// A row of the lists filled here, sorted by the list's sort column in that
// order.
class ListRow : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  bool operator<(const QTreeWidgetItem& other) const override;
};

class TdmWidgets {
 public:
  // Shows the hourglass around the data module's statements while it lives.
  explicit TdmWidgets(Tdm& dm);
  ~TdmWidgets();
  TdmWidgets(const TdmWidgets&) = delete;
  TdmWidgets& operator=(const TdmWidgets&) = delete;

  Tdm& dm() const { return dm_; }

  // Adds one item per row (caption: column 0; sub-items: `columns` by name,
  // formatted by SQL type). Errors pass on (DbError); items added stay.
  // Started here, its transaction is a native snapshot, so the statement is
  // prepared once per connection (Tdm::select).
  int FillListView(const QString& sql, const QVariantList& args, const QStringList& columns,
                   QTreeWidget* list, bool& busy);
  void FillComputerList(int imageIndex, const QString& sql, const QString& captionField,
                        const QString& suffixField, const QVariantList& args,
                        const QStringList& columns, QTreeWidget* list, bool& busy);
  void FillListFromStrings(const QStringList& captions, const QStringList& values,
                           QTreeWidget* list);

  // The language component of the main window (owned here).
  TvelLanguage* qzLng() const { return qzLng_.get(); }

  ImageList ImgInqTree;
  ImageList imgTool;
  ImageList ImgToolOff;
  ImageList imglogo;

 private:
  using RowItem = std::function<QTreeWidgetItem*(const SelectRows&)>;
  int fill(SharedTransaction::Kind kind, const QString& sql, const QVariantList& args, const QStringList& columns,
           QTreeWidget* list, bool& busy, const RowItem& makeItem);

  Tdm& dm_;
  std::unique_ptr<TvelLanguage> qzLng_;
};
