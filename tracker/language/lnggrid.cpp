/*
 * Builds and runs the language-text grid. The constructor sets up a four-column tree (indicator,
 * hidden name, caption, hint), fills one row per prefixed object that has a caption, and wires the
 * header, scroll-bar, selection and click signals. Focus, key and click handling all lead to
 * editNode, which replaces any running edit with a new TGridEditLink held in link_. endEditNode
 * ends or cancels that link, clears its callbacks and deletes it later, and busy_ stops edits
 * while rows are filled or sorted. Closing, through done or CreateForComponent, runs FormClose,
 * which writes every row back into its object, and then runs the save hook.
 */
#include "tracker/language/lnggrid.h"

#include <qdrawutil.h>

#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPolygon>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "tracker/language/vellanguage.h"

namespace {

// The delegate's sizeHint gives every row this height, which matches setUniformRowHeights in the
// constructor.
constexpr int kRowHeight = 19;

// The row-indicator arrow and its empty neighbours.
QList<QPixmap> makeTreeImages() {
  // The list starts with kFocusedRowImage null pixmaps so that the arrow lands at index
  // kFocusedRowImage: indices 0 to 16 are empty and the arrow is at 17.
  QList<QPixmap> images;
  for (int i = 0; i < TGridForm::kFocusedRowImage; ++i) images << QPixmap();
  QPixmap arrow(12, 12);
  arrow.fill(Qt::transparent);
  QPainter p(&arrow);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  // A right-pointing triangle inside the 12x12 transparent image.
  p.drawPolygon(QPolygon({QPoint(3, 2), QPoint(9, 6), QPoint(3, 10)}));
  p.end();
  images << arrow;
  return images;
}

// Cell painting: the indicator column as a raised button face, the name
// column on light grey, grid lines on every cell.
class GridDelegate : public QStyledItemDelegate {
 public:
  // The form is also the delegate's Qt parent, so the delegate lives exactly as long as the form.
  GridDelegate(TGridForm* form) : QStyledItemDelegate(form), form_(form) {}

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QRect r = option.rect;
    // Column 1 is the name column, which the constructor hides; it is still filled grey if it is
    // ever shown.
    if (index.column() == 1) p->fillRect(r, QColor(0xE0, 0xE0, 0xE0));
    if (index.column() == 0) {
      // Widened by one pixel where the grid lines would be.
      const QRect face = r.adjusted(0, 0, 1, 1);
      qDrawShadePanel(p, face.adjusted(0, 0, -1, -1), option.palette, false, 1,
                      &option.palette.brush(QPalette::Button));
      // The current index usually sits in another column, so rows are matched by row number and
      // parent rather than by index equality.
      const QModelIndex current = form_->VST5()->currentIndex();
      if (current.isValid() && current.row() == index.row() && current.parent() == index.parent()) {
        const QPixmap& img = form_->TreeImages.value(TGridForm::kFocusedRowImage);
        // The arrow is centred vertically: in a 19-pixel row a 12-pixel image is drawn (19 - 12) /
        // 2 = 3 pixels down, and 2 pixels in from the left.
        if (!img.isNull()) p->drawPixmap(r.topLeft() + QPoint(2, (r.height() - img.height()) / 2), img);
      }
    } else {
      QStyledItemDelegate::paint(p, option, index);
    }
    // Every column gets light-grey right and bottom lines, the indicator column included; save and
    // restore keep the pen from leaking into later painting.
    p->save();
    p->setPen(QColor(0xC0, 0xC0, 0xC0));
    p->drawLine(r.topRight(), r.bottomRight());
    p->drawLine(r.bottomLeft(), r.bottomRight());
    p->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // The height is fixed whatever the font, so every row is kRowHeight high.
    s.setHeight(kRowHeight);
    return s;
  }

  // Editing runs through the grid's edit links, never Qt's editors.
  QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override { return nullptr; }

 private:
  TGridForm* form_;
};

// An object with no hint (neither an action nor a widget) gives an empty string, and a real hint
// shows its line breaks as "~~".
QString withLineBreaksShown(const std::optional<QString>& text) {
  return text ? TvelLanguage::toLanguageText(*text) : QString();
}

}  // namespace

TGridForm::TGridForm(QWidget* owner, QObject* target, const QString& prefix)
    : QDialog(owner), TreeImages(makeTreeImages()), target_(target), prefix_(prefix) {
  setObjectName(QStringLiteral("GridForm"));
  setWindowTitle(QStringLiteral("Component Properties"));
  resize(598, 391);
  // The window is centred on the primary screen's available area; with no screen it keeps the
  // default position.
  if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());

  vst5_ = new QTreeWidget(this);
  vst5_->setObjectName(QStringLiteral("VST5"));
  vst5_->setColumnCount(4);
  vst5_->setHeaderLabels(
      {QString(), QStringLiteral("Component"), QStringLiteral("Display Title"), QStringLiteral("Display Hint")});
  QHeaderView* header = vst5_->header();
  header->setFixedHeight(20);
  header->setSectionsMovable(true);
  header->setSectionsClickable(true);
  header->setStretchLastSection(false);
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->setSectionResizeMode(2, QHeaderView::Stretch);  // takes the spare width
  vst5_->setColumnWidth(0, 16);
  vst5_->setColumnWidth(1, 130);
  vst5_->setColumnWidth(2, 150);
  vst5_->setColumnWidth(3, 250);
  // The name column is hidden; focusable treats hidden columns as unfocusable, so keys, clicks and
  // Tab skip it.
  vst5_->setColumnHidden(1, true);
  vst5_->setRootIsDecorated(false);
  vst5_->setUniformRowHeights(true);
  vst5_->setAllColumnsShowFocus(false);
  vst5_->setSelectionMode(QAbstractItemView::SingleSelection);
  vst5_->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Qt never opens an editor of its own: edits start only from focusChanged, gridKeyPress,
  // itemClicked and the link's callbacks.
  vst5_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  vst5_->setMouseTracking(true);  // hot tracking
  // While no edit runs, eventFilter takes Tab and Shift+Tab before the tree sees them and sends
  // them to moveCell.
  vst5_->setTabKeyNavigation(true);
  vst5_->setFrameShape(QFrame::NoFrame);
  vst5_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  vst5_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  vst5_->setItemDelegate(new GridDelegate(this));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(vst5_);

  connect(header, &QHeaderView::sectionClicked, this, &TGridForm::headerClick);
  connect(header, &QHeaderView::sectionDoubleClicked, this,
          [this](int column) { vst5_->resizeColumnToContents(column); });
  // The edit box follows its cell.
  connect(header, &QHeaderView::geometriesChanged, this, &TGridForm::placeEditor);
  connect(header, &QHeaderView::sectionResized, this, &TGridForm::placeEditor);
  connect(header, &QHeaderView::sectionMoved, this, &TGridForm::placeEditor);
  // Scrolling moves the cell, so the box is placed again from the cell's new viewport position.
  connect(vst5_->verticalScrollBar(), &QScrollBar::valueChanged, this, &TGridForm::placeEditor);
  connect(vst5_->horizontalScrollBar(), &QScrollBar::valueChanged, this, &TGridForm::placeEditor);
  // Making a cell current starts its edit (see focusChanged), so arrows and clicks open the edit
  // box at once.
  connect(vst5_->selectionModel(), &QItemSelectionModel::currentChanged, this, &TGridForm::focusChanged);
  connect(vst5_, &QTreeWidget::itemClicked, this, &TGridForm::itemClicked);
  // The filter sees the tree's key presses first and consumes the grid's own keys.
  vst5_->installEventFilter(this);

  // The target's caption is appended to the title; a target with no caption adds an empty string.
  if (target_)
    setWindowTitle(windowTitle() + QStringLiteral(" - ") + TvelLanguage::captionOf(target_).value_or(QString()));
  // busy_ is set during the fill, so any currentChanged raised while rows are added starts no
  // edit.
  fillGrid();
}

TGridForm::~TGridForm() = default;

std::unique_ptr<TGridForm> TGridForm::CreateForComponent(QWidget* owner, QObject* target, const QString& prefix,
                                                         const Runner& run, SaveHook save) {
  // The form is owned by the returned pointer; with no runner it runs modally through exec, and
  // otherwise the runner drives the loop.
  auto form = std::make_unique<TGridForm>(owner, target, prefix);
  form->setWindowModality(Qt::ApplicationModal);
  form->save_ = std::move(save);
  if (run)
    run(*form);
  else
    form->exec();
  // The texts go back, and are saved, however the loop ended.
  if (!form->saved_) {
    form->FormClose();
    if (form->save_) form->save_();
    form->saved_ = true;
  }
  return form;
}

void TGridForm::done(int result) {
  // FormClose comes first so the objects already hold the edited texts when the save hook reads
  // them.
  FormClose();
  // A failed save returns before QDialog::done, so the window stays open with its rows, and saved_
  // stays false for a later close.
  if (save_ && !save_()) return;
  saved_ = true;
  QDialog::done(result);
}

void TGridForm::fillGrid() {
  busy_ = true;
  QList<QObject*> objects;
  if (target_) {
    objects << target_.data();
    // findChildren searches recursively, so nested objects are listed as well as the target's
    // direct children.
    objects += target_->findChildren<QObject*>();
  }
  for (QObject* c : objects) {
    // Objects are skipped when their name lacks the prefix or when captionOf finds no caption for
    // their kind.
    if (!TvelLanguage::hasPrefix(c->objectName(), prefix_)) continue;
    const std::optional<QString> caption = TvelLanguage::captionOf(c);
    if (!caption) continue;
    auto* row = new TGridNode;
    // The name is read-only, while the caption and hint are edited with a single-line box.
    row->node.valueTypes = {0, 1, 1};
    row->node.values = {c->objectName(), TvelLanguage::toLanguageText(*caption),
                        withLineBreaksShown(TvelLanguage::hintOf(c))};
    row->node.component = c;
    // No ItemIsEditable, so Qt's own editing stays off.
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    vst5_->addTopLevelItem(row);
  }
  busy_ = false;
}

TGridNode* TGridForm::row(int i) const { return static_cast<TGridNode*>(vst5_->topLevelItem(i)); }

int TGridForm::rowCount() const { return vst5_->topLevelItemCount(); }

bool TGridForm::editNode(TGridNode* row, int column) {
  // Only one edit runs at a time: a running edit is accepted before anything else is checked.
  endEditNode();
  // Only columns whose value type is not 0 are edited.
  if (!row || column < 1 || column > 3 || row->node.valueTypes[column - 1] == 0) return false;
  auto* link = new TGridEditLink;
  // The link is parented to the form, so it is freed with the form if it was not deleted earlier.
  link->setParent(this);
  if (!link->prepareEdit(vst5_, row, column)) {
    delete link;
    return false;
  }
  link_ = link;
  // Ends this edit only: by the time the call runs, another may have begun.
  link->FinishEditing = [this, link](bool accept) {
    QTimer::singleShot(0, this, [this, link = QPointer<TPropertyEditLink>(link), accept] {
      if (link && link_ == link) endEditNode(accept);
    });
  };
  link->MoveCell = [this](int delta) { moveCell(delta); };
  // The row and column are read before endEditNode clears link_. setCurrentItem then fires
  // focusChanged, which starts the next edit; on the first or last row the edit just ends.
  link->MoveFocus = [this](int delta) {
    TGridNode* row = link_ ? link_->node() : nullptr;
    const int column = link_ ? link_->column() : 1;
    endEditNode();
    if (!row) return;
    QTreeWidgetItem* next = delta > 0 ? vst5_->itemBelow(row) : vst5_->itemAbove(row);
    if (!next) return;
    vst5_->setCurrentItem(next, column);
  };
  // The box is placed before beginEdit so that it appears over its cell.
  placeEditor();
  link->beginEdit();
  return true;
}

void TGridForm::placeEditor() {
  if (!link_ || !link_->node()) return;
  const QHeaderView* header = vst5_->header();
  const int column = link_->column();
  // sectionViewportPosition includes horizontal scrolling and moved sections, and visualItemRect
  // gives the row's vertical span in the same viewport.
  const QRect row = vst5_->visualItemRect(link_->node());
  link_->setBounds(
      QRect(header->sectionViewportPosition(column), row.top(), header->sectionSize(column), row.height()));
}

void TGridForm::endEditNode(bool accept) {
  if (!link_) return;
  TPropertyEditLink* link = link_;
  // link_ is cleared before endEdit or cancelEdit runs, so a FinishEditing queued by that call
  // finds no matching edit and does nothing.
  link_ = nullptr;
  if (accept)
    link->endEdit();
  else
    link->cancelEdit();
  // Cleared callbacks stop the dying link from calling back into the form.
  link->FinishEditing = nullptr;
  link->MoveFocus = nullptr;
  link->MoveCell = nullptr;
  // The link is deleted later because endEditNode can run inside the link's own MoveFocus or
  // MoveCell call.
  link->deleteLater();
  // The focus goes back to the tree so that the grid's keys work again, and the update repaints
  // the edited row.
  vst5_->setFocus(Qt::OtherFocusReason);
  vst5_->viewport()->update();
}

// With the name column hidden, only columns 2 and 3 take the focus.
bool TGridForm::focusable(int column) const { return column >= 1 && column <= 3 && !vst5_->isColumnHidden(column); }

int TGridForm::firstFocusableColumn() const {
  for (int column = 1; column <= 3; ++column)
    if (focusable(column)) return column;
  // Column 1 is the fallback when all three columns are hidden.
  return 1;
}

void TGridForm::focusChanged(const QModelIndex& current, const QModelIndex& previous) {
  if (!current.isValid()) return;
  if (!focusable(current.column())) {
    // Neither the indicator column nor the hidden name column takes the
    // focus: a focus there would show nothing and edit nothing.
    const int column =
        previous.isValid() && focusable(previous.column()) ? previous.column() : firstFocusableColumn();
    vst5_->setCurrentIndex(current.siblingAtColumn(column));
    return;
  }
  // The repaint moves the row arrow, which the delegate draws from the current index.
  vst5_->viewport()->update();
  if (busy_) return;
  editNode(static_cast<TGridNode*>(vst5_->itemFromIndex(current)), current.column());
}

void TGridForm::moveCell(int delta) {
  // The edit's cell is used while an edit runs, otherwise the current cell.
  auto* row = static_cast<TGridNode*>(link_ ? link_->node() : vst5_->currentItem());
  int column = link_ ? link_->column() : vst5_->currentColumn();
  endEditNode();
  if (!row) {
    if (rowCount() > 0) vst5_->setCurrentItem(this->row(0), firstFocusableColumn());
    return;
  }
  // Editable cells in the order the header shows the columns.
  const QHeaderView* header = vst5_->header();
  QList<int> columns;
  for (int visual = 0; visual < header->count(); ++visual) {
    const int c = header->logicalIndex(visual);
    if (focusable(c) && row->node.valueTypes[c - 1] != 0) columns << c;
  }
  if (columns.isEmpty()) return;
  // With editable columns [2, 3]: Tab from 3 gives index 2, which is past the end, so the move
  // goes to the row below, column 2; Shift+Tab from 2 gives -1, so it goes to the row above,
  // column 3. A column not in the list gives indexOf -1, so Tab lands on the first entry.
  qsizetype at = columns.indexOf(column) + delta;
  QTreeWidgetItem* next = row;
  if (at < 0 || at >= columns.size()) {
    next = delta > 0 ? vst5_->itemBelow(row) : vst5_->itemAbove(row);
    at = delta > 0 ? 0 : columns.size() - 1;
  }
  if (!next) {
    // At either end the edit starts again where it was.
    editNode(row, column);
    return;
  }
  column = columns[at];
  // Setting the cell that is already current raises no currentChanged, so the edit is started
  // directly.
  if (next == vst5_->currentItem() && column == vst5_->currentColumn())
    editNode(row, column);
  else
    vst5_->setCurrentItem(next, column);
}

bool TGridForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == vst5_ && event->type() == QEvent::KeyPress && gridKeyPress(static_cast<QKeyEvent*>(event)))
    return true;
  return QDialog::eventFilter(watched, event);
}

bool TGridForm::gridKeyPress(QKeyEvent* key) {
  // While an edit runs, or when the grid is empty, the tree handles the key itself.
  if (link_ || rowCount() == 0) return false;
  // The keypad flag is dropped, so keypad Enter and keypad digits count as unmodified.
  const Qt::KeyboardModifiers held = key->modifiers() & ~Qt::KeypadModifier;
  const int k = key->key();
  if ((k == Qt::Key_Tab || k == Qt::Key_Backtab) && !(held & (Qt::ControlModifier | Qt::AltModifier))) {
    // Shift+Tab can arrive as Backtab or as Tab with Shift held; both move backward.
    moveCell(k == Qt::Key_Backtab || (held & Qt::ShiftModifier) ? -1 : 1);
    return true;
  }
  const bool opens = held == Qt::NoModifier && (k == Qt::Key_F2 || k == Qt::Key_Return || k == Qt::Key_Enter);
  const QString typed = key->text();
  // Shift is allowed so that capitals and symbols start an edit; Ctrl, Alt and Meta combinations
  // stay shortcuts.
  const bool character = !typed.isEmpty() && typed.at(0).isPrint() &&
                         !(held & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  if (!opens && !character) return false;
  // The focused cell, else the first one; focusing a cell starts its edit.
  auto* row = static_cast<TGridNode*>(vst5_->currentItem());
  const int column = row && focusable(vst5_->currentColumn()) ? vst5_->currentColumn() : firstFocusableColumn();
  if (!row) row = this->row(0);
  // Making the cell current starts its edit through focusChanged. editNode is called directly only
  // when that did not happen, for example when the cell was already current.
  if (row != vst5_->currentItem() || column != vst5_->currentColumn()) vst5_->setCurrentItem(row, column);
  if (!link_) editNode(row, column);
  // A typed character replaces the cell's text, as in any grid.
  if (character && link_) {
    link_->edit()->setText(typed);
    // setText puts the cursor at the end, so typing goes on after the first character.
    link_->edit()->deselect();
  }
  return true;
}

void TGridForm::itemClicked(QTreeWidgetItem* item, int column) {
  // A click on the focused cell that is not being edited edits it soon.
  if (link_ || item != vst5_->currentItem() || column != vst5_->currentColumn()) return;
  QTimer::singleShot(300, this, [this, column] {
    auto* row = static_cast<TGridNode*>(vst5_->currentItem());
    // Everything is checked again when the timer fires: an edit begun or a column change in those
    // 300 ms cancels the delayed edit.
    if (!link_ && row && vst5_->currentColumn() == column) editNode(row, column);
  });
}

void TGridForm::headerClick(int column) {
  // Sorting moves rows, so the edit ends before the rows are reordered.
  endEditNode();
  direction_ = direction_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
  // Sorting can change the current index; busy_ keeps that from starting an edit.
  busy_ = true;
  vst5_->header()->setSortIndicatorShown(true);
  vst5_->sortItems(column, direction_);
  busy_ = false;
}

void TGridForm::FormClose() {
  // The running edit is accepted first so that the box's text reaches its row before the rows are
  // written.
  endEditNode();
  for (int i = 0; i < rowCount(); ++i) {
    const TGridNodeData& d = row(i)->node;
    QObject* c = d.component;
    // A deleted object leaves its QPointer null and is skipped.
    if (!c) continue;
    // Each caption and hint is written only if the object still has one of that kind, with "~~"
    // turned back into line breaks; unchanged rows are written too.
    if (TvelLanguage::captionOf(c)) TvelLanguage::setCaption(c, TvelLanguage::fromLanguageText(d.values[1]));
    if (TvelLanguage::hintOf(c)) TvelLanguage::setHint(c, TvelLanguage::fromLanguageText(d.values[2]));
  }
}
