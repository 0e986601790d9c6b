#include "tracker/ibxtrees.h"

#include <QDragMoveEvent>
#include <QHeaderView>
#include <QIcon>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include "platform/common/text.h"

namespace {

// A node and the record of its row; the record goes with the node.
class TreeItem : public QTreeWidgetItem {
 public:
  static constexpr int kType = QTreeWidgetItem::UserType + 1;
  explicit TreeItem(const ItemRec& rec) : QTreeWidgetItem(kType), rec_(rec) {}
  const ItemRec& rec() const { return rec_; }

 private:
  ItemRec rec_;
};

// Leading and trailing blanks and control characters off.
QString trimControls(const QString& s) { return QString::fromStdString(plat::trimAnsi(s.toStdString())); }

// The table name is put into the statement text, so it must be a plain name.
bool isPlainName(const QString& name) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
  return plain.match(name).hasMatch();
}

QString errorText(const QSqlError& e) {
  const QString t = e.databaseText().trimmed();
  return t.isEmpty() ? e.text().trimmed() : t;
}

int column(const QSqlRecord& rec, const char* name) {
  const int i = rec.indexOf(QLatin1String(name));
  if (i < 0) throw DbError(std::string("Field '") + name + "' not found");
  return i;
}

// Suspends repainting for a scope; nested scopes keep the outer state.
class UpdatesOff {
 public:
  explicit UpdatesOff(QWidget* w) : w_(w), was_(w->updatesEnabled()) { w_->setUpdatesEnabled(false); }
  ~UpdatesOff() { w_->setUpdatesEnabled(was_); }
  UpdatesOff(const UpdatesOff&) = delete;
  UpdatesOff& operator=(const UpdatesOff&) = delete;

 private:
  QWidget* w_;
  bool was_;
};

constexpr int kEdge = 20;  // pixels from the top or bottom that scroll a drag

}  // namespace

TIBXTreeView::TIBXTreeView(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  // Our own edge scrolling replaces the view's timer-driven one.
  setAutoScroll(false);
  // Long and deeply nested names scroll sideways instead of being cut: the
  // one column is as wide as its widest shown name, at least the view.
  header()->setStretchLastSection(true);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  connect(this, &QTreeWidget::itemExpanded, this, &TIBXTreeView::nodeExpanding);
  // After the expansion's load, which runs first.
  connect(this, &QTreeWidget::itemExpanded, this, &TIBXTreeView::fitNames);
  connect(this, &QTreeWidget::itemCollapsed, this, &TIBXTreeView::fitNames);
}

void TIBXTreeView::fitNames() { resizeColumnToContents(0); }

TIBXTreeView::~TIBXTreeView() = default;

QSqlDatabase TIBXTreeView::Database() const {
  return connection_.isEmpty() ? QSqlDatabase() : QSqlDatabase::database(connection_, false);
}

const ItemRec* TIBXTreeView::rec(const QTreeWidgetItem* node) {
  if (!node || node->type() != TreeItem::kType) return nullptr;
  return &static_cast<const TreeItem*>(node)->rec();
}

int TIBXTreeView::NodeId(const QTreeWidgetItem* node) {
  const ItemRec* found = rec(node);
  return found ? found->ID : 0;
}

void TIBXTreeView::setImageIndexes(QTreeWidgetItem* node, int normal, int selected) {
  if (images_.isEmpty()) return;
  node->setData(0, kImageIndexRole, normal);
  node->setData(0, kSelectedImageIndexRole, selected);
  QIcon icon;
  if (normal < images_.size()) icon.addPixmap(images_[normal], QIcon::Normal);
  if (selected < images_.size()) icon.addPixmap(images_[selected], QIcon::Selected);
  node->setIcon(0, icon);
}

void TIBXTreeView::LoadTree(const QString& rootCaption) {
  if (!Database().isValid() || !transaction_ || tableName_.isEmpty())
    throw DbError("Required database components not found !");
  if (!isPlainName(tableName_)) throw DbError("Invalid table name.");
  UpdatesOff updatesOff(this);
  clear();
  auto* root = new TreeItem(ItemRec{});
  root->setText(0, rootCaption);
  setImageIndexes(root, 1, 0);
  addTopLevelItem(root);
  LoadChildren(root);
  // Like every expansion this loads the root's children once more.
  expandItem(root);
}

void TIBXTreeView::LoadChildren(QTreeWidgetItem* node) {
  if (!node || !transaction_) return;
  // A failure to start passes to the caller.
  if (!transaction_->active()) transaction_->start();
  try {
    qDeleteAll(node->takeChildren());
    const BoundStatement children = childrenStatement(NodeId(node));
    {
      QSqlQuery q(Database());
      q.setForwardOnly(true);
      if (!q.prepare(children.sql)) throw DbError(errorText(q.lastError()).toStdString());
      for (const QVariant& arg : children.args) q.addBindValue(arg);
      if (!q.exec()) throw DbError(errorText(q.lastError()).toStdString());
      const QSqlRecord r = q.record();
      const int id = column(r, "ID"), parent = column(r, "PARENT"), ccount = column(r, "CCOUNT"),
                inqsqn = column(r, "INQSQN"), link = column(r, "LINKFIELDNO"),
                form = column(r, "DETAILFORM"), name = column(r, "NAME");
      while (q.next()) {
        ItemRec rec;
        rec.ID = q.value(id).toInt();
        rec.PARENT = q.value(parent).toInt();
        rec.CCOUNT = q.value(ccount).toInt();
        rec.INQSQN = q.value(inqsqn).toInt();
        rec.LINKFIELDNO = q.value(link).toInt();
        rec.DETAILFORM = q.value(form).toString();
        auto* child = new TreeItem(rec);
        child->setText(0, trimControls(q.value(name).toString()));
        child->setChildIndicatorPolicy(rec.CCOUNT > 0 ? QTreeWidgetItem::ShowIndicator
                                                      : QTreeWidgetItem::DontShowIndicator);
        setImageIndexes(child, 3, 2);
        node->addChild(child);
      }
      if (q.lastError().type() != QSqlError::NoError)
        throw DbError(errorText(q.lastError()).toStdString());
    }
    // The tree ends the shared transaction after every load, also one it
    // did not start.
    transaction_->commit();
  } catch (const std::exception&) {
    transaction_->rollback();
  }
}

BoundStatement TIBXTreeView::childrenStatement(int parentId) const {
  if (!isPlainName(tableName_)) throw DbError("Invalid table name.");
  return {QStringLiteral("select * from ") + tableName_ + QStringLiteral(" where PARENT=? order by inqsqn "), {parentId}};
}

void TIBXTreeView::nodeExpanding(QTreeWidgetItem* node) {
  UpdatesOff updatesOff(this);
  LoadChildren(node);
}

void TIBXTreeView::dragMoveEvent(QDragMoveEvent* event) {
  QTreeWidget::dragMoveEvent(event);
  if (!event->isAccepted()) return;
  const int y = event->position().toPoint().y();
  const int h = viewport()->height();
  if (y > h - kEdge && y < h) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  if (y < kEdge) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
}
