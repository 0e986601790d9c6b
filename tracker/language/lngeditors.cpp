#include "tracker/language/lngeditors.h"

#include <QEvent>
#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeWidget>

// --- rows --------------------------------------------------------------------

QVariant TGridNode::data(int column, int role) const {
  if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::ToolTipRole) {
    if (column >= 1 && column <= 3) return node.values[column - 1];
    return QString();
  }
  if (role == Qt::FontRole && node.Changed) {
    QFont f = treeWidget() ? treeWidget()->font() : QFont();
    f.setBold(true);
    return f;
  }
  return QTreeWidgetItem::data(column, role);
}

bool TGridNode::operator<(const QTreeWidgetItem& other) const {
  const int column = treeWidget() ? treeWidget()->sortColumn() : -1;
  const auto& o = static_cast<const TGridNode&>(other);
  if (column == 1 || column == 2)
    return node.values[column - 1].compare(o.node.values[column - 1], Qt::CaseInsensitive) < 0;
  return false;
}

// --- edit links --------------------------------------------------------------

namespace {

// The edit box leaves its link's watch before it goes: a widget still sends
// events while it is destroyed (a focused one loses the focus), and by then
// it is no longer an edit box the link may look at.
class GridEditBox : public QLineEdit {
 public:
  GridEditBox(QWidget* parent, QObject* watcher) : QLineEdit(parent), watcher_(watcher) {
    installEventFilter(watcher_);
  }
  ~GridEditBox() override { removeEventFilter(watcher_); }
  GridEditBox(const GridEditBox&) = delete;
  GridEditBox& operator=(const GridEditBox&) = delete;

 private:
  QObject* watcher_;
};

}  // namespace

TPropertyEditLink::~TPropertyEditLink() { dropEdit(); }

void TPropertyEditLink::dropEdit() {
  if (!edit_) return;
  edit_->removeEventFilter(this);
  delete edit_.data();
}

bool TPropertyEditLink::beginEdit() {
  if (!edit_) return false;
  edit_->show();
  edit_->setFocus(Qt::OtherFocusReason);
  edit_->selectAll();
  watching_ = true;
  return true;
}

bool TPropertyEditLink::cancelEdit() {
  watching_ = false;
  hideEdit();
  return true;
}

void TPropertyEditLink::hideEdit() {
  if (!edit_) return;
  // The grid takes the focus first: a focused box that is hidden hands the
  // focus on as a Tab would, which moves the grid's focused cell.
  if (edit_->hasFocus() && tree_) tree_->setFocus(Qt::OtherFocusReason);
  edit_->hide();
}

QRect TPropertyEditLink::getBounds() const { return edit_ ? edit_->geometry() : QRect(); }

void TPropertyEditLink::setBounds(const QRect& r) {
  if (!edit_ || !tree_) return;
  QRect box = r;
  const QHeaderView* header = tree_->header();
  const int right = header->sectionViewportPosition(column_) + header->sectionSize(column_) - 1;
  box.setRight(right);
  edit_->setGeometry(box);
}

bool TPropertyEditLink::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_ && watching_) {
    if (event->type() == QEvent::FocusOut) {
      // A popup (the edit box's own menu) takes the focus only for a while.
      auto* fe = static_cast<QFocusEvent*>(event);
      if (fe->reason() != Qt::PopupFocusReason && FinishEditing) FinishEditing(true);
      return true;
    }
    if (event->type() == QEvent::KeyPress && editKeyDown(static_cast<QKeyEvent*>(event))) return true;
  }
  return QObject::eventFilter(watched, event);
}

bool TPropertyEditLink::editKeyDown(QKeyEvent* key) {
  const bool plain = (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
  switch (key->key()) {
    case Qt::Key_Escape:
      if (FinishEditing) FinishEditing(false);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (!plain || !MoveFocus) return false;
      MoveFocus(1);
      return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      // The Tab key stays in the grid: it takes the edit to the next cell
      // instead of the focus to the next control.
      if ((key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) != 0 || !MoveCell) return false;
      MoveCell(key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier) ? -1 : 1);
      return true;
    case Qt::Key_Down:
    case Qt::Key_Up:
      // With a modifier the key does nothing: the edit box has no use for
      // it, and it must not reach the grid behind the box.
      if (plain && MoveFocus) MoveFocus(key->key() == Qt::Key_Up ? -1 : 1);
      return true;
    default:
      return false;
  }
}

bool TGridEditLink::prepareEdit(QTreeWidget* tree, TGridNode* node, int column) {
  tree_ = tree;
  node_ = node;
  column_ = column;
  dropEdit();
  if (!node || column < 1 || column > 3 || node->node.valueTypes[column - 1] != 1) return false;
  edit_ = new GridEditBox(tree->viewport(), this);
  edit_->hide();
  edit_->setMaxLength(kMaxEditLength);
  edit_->setText(node->node.values[column - 1]);
  return true;
}

bool TGridEditLink::endEdit() {
  watching_ = false;
  if (!edit_ || !node_) return true;
  const QString text = edit_->text().left(kMaxEditLength);
  QString& value = node_->node.values[column_ - 1];
  if (text != value) {
    value = text;
    node_->node.Changed = true;
  }
  if (node_->node.Changed && tree_) tree_->viewport()->update();
  hideEdit();
  return true;
}
