/*
 * Builds the computer properties page: a work-group tree, the computers of the chosen group, and a
 * menu tree whose chosen node fills a details list for the chosen computer. Selecting a group
 * fills the computer list through TdmWidgets. Selecting a computer records its ID from a hidden
 * column, emits selectedComputerChanged and reloads the menu's view. The menu node's absolute
 * pre-order index picks either a fixed view of caption/value pairs read through showPairs, or a
 * change view of a ChangeGroup. The ID in selectedComputerId_ is shared state read by tvMenuChange
 * and showPairs, so lvComputerChange sets it before any details load.
 */
#include "tracker/computer_views.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QSplitter>
#include <QSqlError>
#include <QSqlQuery>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QToolBar>
#include <QToolTip>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <ibase.h>

#include "gui/busy_cursor.h"
#include "gui/keyboard_focus.h"
#include "platform/common/numbers.h"
#include "tracker/core/globini.h"
#include "tracker/core/qzmeldm.h"
#include "tracker/core/view_statements.h"
#include "tracker/globini_widgets.h"
#include "tracker/ibxtrees.h"
#include "tracker/qzmeldm_widgets.h"
#include "tracker/text_rows.h"

// Keeps the whole caption so that each later resize elides from it, not from an already shortened
// title.
void ElidedTitleBox::setFullTitle(const QString& title) {
  full_ = title;
  elide();
}

// Skips QGroupBox's own hint, which counts the caption's width, so a long caption cannot raise the
// box's minimum width.
QSize ElidedTitleBox::minimumSizeHint() const { return QWidget::minimumSizeHint(); }

void ElidedTitleBox::resizeEvent(QResizeEvent* event) {
  QGroupBox::resizeEvent(event);
  // An empty full_ means setFullTitle was never called, so a title given to the constructor is
  // left as it is.
  if (!full_.isEmpty()) elide();
}

// The loop first tests the whole caption; if it fits, the title is set unchanged and the tooltip
// cleared. Otherwise the width shrinks by one average character width per step, for example 300,
// 293, 286 px for a 7 px average, until the elided caption ends inside the box or the width
// reaches zero.
void ElidedTitleBox::elide() {
  // Where the style puts a caption: it must end inside the box.
  const auto captionEnd = [this](const QString& caption) {
    QStyleOptionGroupBox opt;
    opt.initFrom(this);
    opt.text = caption;
    opt.lineWidth = 1;
    opt.textAlignment = alignment();
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    return style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, this).right();
  };
  QString shown = full_;
  for (int width = fontMetrics().horizontalAdvance(full_); width > 0 && captionEnd(shown) > rect().right();
       width -= fontMetrics().averageCharWidth())
    shown = fontMetrics().elidedText(full_, Qt::ElideMiddle, width);
  setTitle(shown);
  // The tooltip shows the full caption only when the title had to be shortened.
  setToolTip(shown == full_ ? QString() : full_);
}

// No is the default button, so pressing Enter declines; anything other than Yes counts as a
// refusal.
bool MessageBoxConfirm::confirm(QWidget* parent, const QString& caption, const QString& text) {
  return QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
         QMessageBox::Yes;
}

namespace {

// Sub-item of a computer row that holds its ID (no column of its own).
constexpr int kIdColumn = 4;

struct Column {
  const char* caption;
  int width;
};

struct MenuNode {
  const char* caption;
  // A level-1 node is added under the nearest level-0 node listed before it, so kMenu must start
  // with a level-0 node.
  int level;  // 0 top, 1 under the last top node
};

// The order of these entries gives the absolute pre-order indices that MenuIndex names. For
// example, "Software List" is 2, its three children are 3 to 5, and "Devices" is 6. Changing an
// entry's position or level moves every index after it.
const MenuNode kMenu[ComputerViewsPage::kMenuCount] = {
    {"General Information", 0}, {"CPU", 0},
    {"Software List", 0},       {"New Installed", 1}, {"Uninstalled", 1}, {"UnChange", 1},
    {"Devices", 0},             {"New Installed", 1}, {"Uninstalled", 1}, {"UnChange", 1},
    {"Network", 0},             {"New Installed", 1}, {"Uninstalled", 1}, {"UnChange", 1},
    {"Printers", 0},            {"New Installed", 1}, {"Uninstalled", 1}, {"UnChange", 1},
    {"Displays", 0},            {"Drives", 0},        {"Installed", 1},   {"UnInstalled", 1},
    {"UnChange", 1},            {"User Details", 0}};

// One group of the menu: its heading node, the columns of the heading and
// of its change views, and the first of its three change statements (new,
// removed, kept; view_statements.h).
struct ChangeGroup {
  // Absolute menu index of the group's heading; its three change views are the nodes at heading+1,
  // heading+2 and heading+3.
  int heading;
  QList<Column> headingColumns;
  QList<Column> changeColumns;
  // The field names handed to FillListView when a change view is filled.
  QStringList fields;
  // viewsql::after steps from this statement by 0, 1 or 2 to reach the new, removed or kept
  // statement.
  viewsql::View firstChange;
};

const QList<ChangeGroup>& changeGroups() {
  // Built once, on the first call, and shared by every later call.
  static const QList<ChangeGroup> groups = {
      {ComputerViewsPage::kSoftware,
       {{"Software Name", 150}, {"Version", 100}, {"Install Source", 100}, {"Product ID", 200}},
       {{"Software Name", 150}, {"Version", 100}, {"Install Source", 100}, {"Product ID", 150}, {"Install Date", 100}},
       {"DISPVER", "INSTSOURCE", "PRODUCTID", "INSTDATE", "NEWTYPE"},
       viewsql::View::SoftwareNew},
      {ComputerViewsPage::kDevices,
       {{"Device", 200}, {"Description", 300}},
       {{"Device", 200}, {"Description", 300}},
       {"DEVDET"},
       viewsql::View::DevicesNew},
      {ComputerViewsPage::kNetwork,
       {{"Network Type", 200}, {"Description", 300}},
       {{"Network Type", 200}, {"Description", 300}},
       {"DETAILS"},
       viewsql::View::NetworkNew},
      {ComputerViewsPage::kPrinters,
       {{"Printer", 300}, {"Port", 200}},
       {{"Printer", 300}, {"Port", 200}},
       {"PORT"},
       viewsql::View::PrintersNew},
      {ComputerViewsPage::kDrives,
       {{"Drive", 100}, {"Type", 100}, {"File System", 100}, {"Serial No", 100}, {"Capacity", 100}},
       {{"Drive", 100}, {"Type", 100}, {"File System", 100}, {"Serial No", 100}, {"Capacity", 100}},
       {"DTYPE", "FILESYSTEM", "SERIAL", "CAPACITY"},
       viewsql::View::DrivesNew},
  };
  return groups;
}

// Splits the pairs into the parallel caption and width lists that InitListColumns takes.
void setColumns(QTreeWidget* list, const QList<Column>& columns) {
  QStringList captions;
  QList<int> widths;
  for (const Column& c : columns) {
    captions << QString::fromLatin1(c.caption);
    widths << c.width;
  }
  InitListColumns(list, captions, widths);
}

// The drive pane's capacity column reads from the right.
void alignCapacity(QTreeWidget* list) {
  // The fifth column, "Capacity", of the drive columns. The header and the rows present now are
  // aligned; rows added later are not, which is why tvMenuChange calls this again after a fill.
  constexpr int capacity = 4;
  constexpr auto right = Qt::AlignRight | Qt::AlignVCenter;
  list->headerItem()->setTextAlignment(capacity, right);
  for (int i = 0; i < list->topLevelItemCount(); ++i) list->topLevelItem(i)->setTextAlignment(capacity, right);
}

// A cell whose text is cut (a narrow column, or a cell partly scrolled out
// of view) shows its whole text as a tooltip.
class CutTextTips : public TextRowDelegate {
 public:
  using TextRowDelegate::TextRowDelegate;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    // A tooltip the model supplies itself takes precedence: only cells without one get the
    // cut-text tip, and every other event goes to the base delegate.
    if (event->type() == QEvent::ToolTip && index.isValid() && !index.data(Qt::ToolTipRole).isValid() &&
        textIsCut(view, option, index)) {
      QToolTip::showText(event->globalPos(), index.data(Qt::DisplayRole).toString(), view->viewport(), option.rect);
      return true;
    }
    return TextRowDelegate::helpEvent(event, view, option, index);
  }

 private:
  // The text rectangle is clipped to the viewport, so a cell scrolled partly out of view counts as
  // cut. For example, 120 px of text with a 3 px margin on each side needs 126 px; if only 124 px
  // show, the tip appears.
  bool textIsCut(const QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    if (opt.text.isEmpty()) return false;
    const QStyle* style = view->style();
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, view);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const int shown = textRect.intersected(view->viewport()->rect()).width();
    return opt.fontMetrics.horizontalAdvance(opt.text) + 2 * margin > shown;
  }
};

// Report-style lists draw grid lines between their cells.
class GridDelegate : public CutTextTips {
 public:
  using CutTextTips::CutTextTips;
  // Each cell draws only its right and bottom edges, so neighbouring cells share one line instead
  // of drawing two.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    TextRowDelegate::paint(painter, option, index);
    // Save and restore keep the pen change from affecting whatever the painter draws next.
    painter->save();
    painter->setPen(option.palette.color(QPalette::Mid));
    painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->restore();
  }
};


// Two panes side by side (or one above the other); the second one grows.
QSplitter* splitPair(Qt::Orientation orientation, QWidget* first, QWidget* second, const QList<int>& sizes) {
  auto* split = new QSplitter(orientation);
  split->addWidget(first);
  split->addWidget(second);
  // Index 1 is the second pane, so only it takes extra space when the splitter grows; sizes are
  // the starting pixel sizes.
  split->setStretchFactor(1, 1);
  split->setSizes(sizes);
  return split;
}

// Columns fit what a fill listed, also the rows listed before a failure.
class FitColumnsAtEnd {
 public:
  explicit FitColumnsAtEnd(QTreeWidget* list) : list_(list) {}
  // Runs however the scope ends, including by an exception thrown part-way through a fill.
  ~FitColumnsAtEnd() { fitListColumns(list_); }
  // Copying is deleted so that each guard fits its list exactly once.
  FitColumnsAtEnd(const FitColumnsAtEnd&) = delete;
  FitColumnsAtEnd& operator=(const FitColumnsAtEnd&) = delete;

 private:
  QTreeWidget* list_;
};

void sortByCaption(QTreeWidget* list, bool on) {
  // With sorting off, rows keep the order they were added in, which is the order the pair views
  // list their fields.
  list->setSortingEnabled(on);
  if (on) list->sortByColumn(0, Qt::AscendingOrder);
}

}  // namespace

ComputerViewsPage::ComputerViewsPage(TdmWidgets& dm, ConfirmBox& confirm, QWidget* parent)
    : QWidget(parent), dm_(dm.dm()), dmWidgets_(dm), confirm_(confirm) {
  setObjectName(QStringLiteral("qvpage2"));
  // Built in the order of the Tab stops.
  QWidget* structure = buildStructurePanel();
  QWidget* details = buildDetailsPanel();
  QSplitter* split = splitPair(Qt::Vertical, structure, details, {200, 200});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(split);
}

// "Computer Structure": the report tool bar over the work-group tree and
// the chosen group's computers.
QWidget* ComputerViewsPage::buildStructurePanel() {
  auto* structure = new QGroupBox(QStringLiteral("Computer Structure"));
  structure->setObjectName(QStringLiteral("pnlStructure"));
  // Left empty here; it only holds what other code adds to it.
  toolBar = new QToolBar;
  toolBar->setObjectName(QStringLiteral("tbStructure"));
  buildGroupTree();
  buildComputerList();
  // The group tree starts 170 px wide and the computer list 380 px.
  QSplitter* top = splitPair(Qt::Horizontal, dgsTV, lvComputer, {170, 380});
  auto* structureLayout = new QVBoxLayout(structure);
  structureLayout->setContentsMargins(2, 2, 2, 2);
  structureLayout->addWidget(toolBar);
  structureLayout->addWidget(top, 1);
  return structure;
}

void ComputerViewsPage::buildGroupTree() {
  dgsTV = new TIBXTreeView;
  dgsTV->setObjectName(QStringLiteral("dgsTV"));
  dgsTV->setEditTriggers(QAbstractItemView::NoEditTriggers);
  dgsTV->setItemDelegate(new CutTextTips(dgsTV));
  // A group chosen by keyboard lists its computers as a click does. A click
  // that chose another group was listed by that change; a click on the
  // group already current lists it again. The selection, not the current
  // item, marks the change: a mouse press makes the item current before it
  // selects it.
  connect(dgsTV, &QTreeWidget::itemSelectionChanged, this, &ComputerViewsPage::dgsTVClick);
  // groupAtPress_ is the current group recorded by eventFilter before the press moved the current
  // item. The two match only when the click landed on the group that was already current, which is
  // the one case the selection signal does not cover.
  connect(dgsTV, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
    if (item == groupAtPress_) dgsTVClick();
  });
  // The filter goes on the viewport because the mouse presses arrive there, not on the tree
  // itself.
  dgsTV->viewport()->installEventFilter(this);
}

void ComputerViewsPage::buildComputerList() {
  lvComputer = new QTreeWidget;
  lvComputer->setObjectName(QStringLiteral("lvComputer"));
  InitListColumns(lvComputer, {QStringLiteral("Computer"), QStringLiteral("OS"), QStringLiteral("IP Address"),
                               QStringLiteral("Last Audit")},
                  {180, 200, 150});
  // Several rows can be selected; firstSelectedComputer picks the topmost in the list's current
  // order.
  lvComputer->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvComputer->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvComputer->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvComputer->setAllColumnsShowFocus(true);
  lvComputer->setUniformRowHeights(true);
  sortByCaption(lvComputer, true);
  lvComputer->setItemDelegate(new GridDelegate(lvComputer));
  // Entered with Tab, the first Down picks the first row.
  firstMovePicksCurrentRow(lvComputer);
  connect(lvComputer, &QTreeWidget::itemSelectionChanged, this, &ComputerViewsPage::lvComputerChange);
  // Key presses reach the list itself, while mouse releases reach its viewport, so both need the
  // filter.
  lvComputer->installEventFilter(this);
  lvComputer->viewport()->installEventFilter(this);
}

// "Computer Details": the menu of views beside the chosen view, over the
// status bar.
QWidget* ComputerViewsPage::buildDetailsPanel() {
  gbCompDet = new ElidedTitleBox(QStringLiteral("Computer Details"));
  gbCompDet->setObjectName(QStringLiteral("gbCompDet"));
  buildMenu();
  buildInfoList();
  buildStatusBar();
  QSplitter* details = splitPair(Qt::Horizontal, tvMenu, lvInfo, {170, 380});
  auto* detailsLayout = new QVBoxLayout(gbCompDet);
  detailsLayout->setContentsMargins(2, 2, 2, 2);
  detailsLayout->setSpacing(0);
  detailsLayout->addWidget(details, 1);
  detailsLayout->addWidget(StatusBar1);
  return gbCompDet;
}

void ComputerViewsPage::buildMenu() {
  tvMenu = new QTreeWidget;
  tvMenu->setObjectName(QStringLiteral("tvMenu"));
  tvMenu->setHeaderHidden(true);
  tvMenu->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tvMenu->setAllColumnsShowFocus(true);
  // Each level-0 node becomes the parent for the level-1 nodes that follow it, until the next
  // level-0 node.
  QTreeWidgetItem* parentNode = nullptr;
  for (const MenuNode& n : kMenu) {
    auto* node = new QTreeWidgetItem({QString::fromLatin1(n.caption)});
    if (n.level == 0) {
      tvMenu->addTopLevelItem(node);
      parentNode = node;
    } else {
      parentNode->addChild(node);
    }
  }
  tvMenu->expandAll();
  tvMenu->setItemDelegate(new TextRowDelegate(tvMenu));
  // Moved through by keyboard, the menu shows a view once the keys have
  // settled, so running past views does not load each of them; a click
  // shows its view at once.
  menuDelay_.setSingleShot(true);
  menuDelay_.setInterval(50);
  connect(&menuDelay_, &QTimer::timeout, this, &ComputerViewsPage::tvMenuChange);
  // Every selection change restarts the 50 ms timer, so only the last of several quick moves loads
  // a view.
  connect(tvMenu, &QTreeWidget::itemSelectionChanged, &menuDelay_, qOverload<>(&QTimer::start));
  // A press that changed the selection has just started the timer; the view loads at once. A press
  // on the node already selected starts no timer, so nothing reloads.
  connect(tvMenu, &QAbstractItemView::pressed, this, [this] {
    if (menuDelay_.isActive()) tvMenuChange();
  });
}

void ComputerViewsPage::buildInfoList() {
  lvInfo = new QTreeWidget;
  lvInfo->setObjectName(QStringLiteral("lvInfo"));
  lvInfo->setRootIsDecorated(false);
  // One line of one font per row: the view measures one row, not a
  // thousand, to lay out a long list.
  lvInfo->setUniformRowHeights(true);
  lvInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvInfo->setAllColumnsShowFocus(true);
  InitListColumns(lvInfo, {QStringLiteral("Item"), QStringLiteral("Description")}, {100, 300});
  lvInfo->setItemDelegate(new GridDelegate(lvInfo));
  // Entered with Tab, the first Down picks the first row.
  firstMovePicksCurrentRow(lvInfo);
}

void ComputerViewsPage::buildStatusBar() {
  StatusBar1 = new QStatusBar;
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(false);
  statusPanel = new QLabel;
  // Fixed so that texts of different lengths do not resize the status bar.
  statusPanel->setFixedWidth(400);
  StatusBar1->addWidget(statusPanel);
}

// Only watches and never consumes: every event still goes on to the watched widget. A key press
// reaches lvComputerKeyDown before the list handles it, and a press on the group tree is recorded
// before the tree moves its current item.
bool ComputerViewsPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lvComputer && event->type() == QEvent::KeyPress)
    lvComputerKeyDown(static_cast<QKeyEvent*>(event)->key());
  else if (watched == lvComputer->viewport() && event->type() == QEvent::MouseButtonRelease)
    lvComputerClick();
  else if (watched == dgsTV->viewport() && event->type() == QEvent::MouseButtonPress)
    groupAtPress_ = dgsTV->currentItem();
  return QWidget::eventFilter(watched, event);
}

void ComputerViewsPage::enterPage(const QString& rootCaption) {
  // The tree's database, transaction, table and images must be set before LoadTree reads the tree.
  dgsTV->setDatabase(dm_.QZIBDB());
  dgsTV->setTransaction(&dm_.QZIBTrans());
  dgsTV->setTableName(QStringLiteral("qzsys100"));
  dgsTV->setImages(dmWidgets_.ImgInqTree);
  dgsTV->LoadTree(rootCaption);
  lvComputer->clear();
  lvInfo->clear();
  setStatus(QString());
  // The title goes back to its plain caption, since no computer is chosen any more.
  gbCompDet->setFullTitle(QStringLiteral("Computer Details"));
}

void ComputerViewsPage::dgsTVClick() { LoadGroupComputers(); }

void ComputerViewsPage::LoadGroupComputers() {
  // The busy cursor stays for the whole scope, including the fill.
  HourGlass hourGlass;
  QTreeWidgetItem* node = dgsTV->currentItem();
  // The selection signal also fires when a group is deselected, and a current item that is not
  // selected lists nothing.
  if (!node || !node->isSelected()) return;
  const int id = TIBXTreeView::NodeId(node);
  if (id <= 0) return;  // the root keeps the list as it is
  lvComputer->clear();
  // Declared after clear so that the columns fit the new rows, even when the fill throws part-way.
  FitColumnsAtEnd fit(lvComputer);
  dmWidgets_.FillComputerList(0, viewsql::sql(viewsql::View::GroupComputers), QStringLiteral("MACHINENAME"),
                              QStringLiteral("USERNAME"), viewsql::arguments(viewsql::View::GroupComputers, id),
                              {QStringLiteral("OSVERSION"), QStringLiteral("IPADDRESS"), QStringLiteral("LASTAUDIT"),
                               QStringLiteral("ID")},
                              lvComputer, ListBusy);
}

QTreeWidgetItem* ComputerViewsPage::firstSelectedComputer() const {
  // Top-level order follows the sorted order shown, so this is the topmost selected row.
  for (int i = 0; i < lvComputer->topLevelItemCount(); ++i)
    if (lvComputer->topLevelItem(i)->isSelected()) return lvComputer->topLevelItem(i);
  return nullptr;
}

void ComputerViewsPage::lvComputerChange() {
  // Saved so that the signal fires only when the chosen computer's ID actually changes.
  const QString before = selectedComputerId_;
  // The title names the computer whose details are shown, however it was
  // chosen.
  lvComputerClick();
  QTreeWidgetItem* item = firstSelectedComputer();
  selectedComputerId_ = item ? item->text(kIdColumn) : QString();
  // Told before its details load: a view that fails to load must not leave
  // the window on the computer chosen before.
  if (before != selectedComputerId_) emit selectedComputerChanged(selectedComputerId_);
  if (item) {
    // The node at the top of the menu's visible area.
    QTreeWidgetItem* top = tvMenu->itemAt(0, 0);
    if (!top) top = tvMenu->topLevelItem(0);
    if (top) tvMenu->setCurrentItem(top);
    // setCurrentItem may have just started the delay through the selection signal. Stopping it and
    // calling directly loads the new computer's view at once, and only once, even when the menu
    // node did not change.
    menuDelay_.stop();
    if (!tvMenu->selectedItems().isEmpty()) tvMenuChange();
  } else {
    // Nothing of a computer no longer chosen stays on show.
    lvInfo->clear();
    setStatus(QString());
  }
}

void ComputerViewsPage::lvComputerClick() {
  QTreeWidgetItem* item = firstSelectedComputer();
  gbCompDet->setFullTitle(item ? QStringLiteral("Computer Details - ") + item->text(0)
                               : QStringLiteral("No details available"));
}

void ComputerViewsPage::lvComputerKeyDown(int key) {
  if (key != Qt::Key_Delete) return;
  QTreeWidgetItem* item = firstSelectedComputer();
  if (!item) return;
  bool ok = false;
  // A row whose hidden ID is not an integer is neither asked about nor deleted.
  const int id = item->text(kIdColumn).toInt(&ok);
  if (!ok) return;
  if (!confirm_.confirm(this, QStringLiteral("Confirm"),
                        QStringLiteral("Delete the computer %1 and all its details?").arg(item->text(0))))
    return;
  // A failed delete has shown its error box; the computer stays listed.
  // It waits while another tracker stores a file of this computer.
  const viewsql::View remove = viewsql::View::DeleteComputer;
  // Returns false when the delete did not go through; the row then stays listed.
  if (!dm_.ExecSQLInTurn(viewsql::sql(remove), viewsql::arguments(remove, id),
                         QStringLiteral("The computer %1 was not deleted: another tracker is storing an audit of it. "
                                        "Try again in a moment.")
                             .arg(item->text(0))))
    return;
  // Deleting the item takes it out of the tree. Its text was read above, before this point.
  delete item;
  // Refreshes the title, the stored ID and the details for whichever row is still selected, or
  // clears them when none is.
  lvComputerChange();
}

void ComputerViewsPage::setStatus(const QString& text) { statusPanel->setText(text); }

// QTreeWidgetItemIterator walks depth-first, each parent before its children, collapsed ones
// included. For example, Devices is 6, its "New Installed" 7 and "Uninstalled" 8. Returns -1 for
// null, for an item outside any tree, and when the item is not found.
int ComputerViewsPage::absoluteIndex(const QTreeWidgetItem* node) {
  if (!node || !node->treeWidget()) return -1;
  int index = 0;
  for (QTreeWidgetItemIterator it(node->treeWidget()); *it; ++it, ++index)
    if (*it == node) return index;
  return -1;
}

// The inverse of absoluteIndex, found by walking the same pre-order.
QTreeWidgetItem* ComputerViewsPage::menuNode(int index) const {
  int i = 0;
  for (QTreeWidgetItemIterator it(tvMenu); *it; ++it, ++i)
    if (i == index) return *it;
  return nullptr;
}

void ComputerViewsPage::tvMenuChange() {
  HourGlass hourGlass;
  // Also reached by direct calls, so a pending delayed run is dropped here.
  menuDelay_.stop();
  if (!firstSelectedComputer()) return;
  // Cleared before each view, so a flag left set by an earlier fill does not carry over.
  ListBusy = false;
  lvInfo->clear();
  sortByCaption(lvInfo, true);
  setStatus(QString());
  const QList<QTreeWidgetItem*> selected = tvMenu->selectedItems();
  // With no menu node selected the index is -1, which matches neither a case nor a group, so the
  // pane is left cleared.
  const int index = selected.isEmpty() ? -1 : absoluteIndex(selected.first());
  FitColumnsAtEnd fit(lvInfo);

  const QList<Column> pairColumns = {{"Item", 100}, {"Description", 300}};
  switch (index) {
    case kGeneral:
      setColumns(lvInfo, pairColumns);
      sortByCaption(lvInfo, false);
      ShowGeneralInfo();
      return;
    case kCpu:
      setColumns(lvInfo, pairColumns);
      sortByCaption(lvInfo, false);
      ShowCpuInfo();
      return;
    case kDisplays:
      setColumns(lvInfo, {{"Display Item", 200}, {"Description", 300}});
      sortByCaption(lvInfo, true);
      ShowDisplayInfo();
      return;
    case kUserDetails:
      setColumns(lvInfo, {{"Item", 200}, {"Description", 300}});
      sortByCaption(lvInfo, false);
      ShowUserDetails();
      return;
    default:
      break;
  }
  // Headings of the change groups only set the columns and list no rows. For example, index 8
  // gives change 5 for Software (heading 2), which is skipped, then change 1, the removed view,
  // for Devices (heading 6).
  for (const ChangeGroup& g : changeGroups()) {
    const int change = index - g.heading - 1;  // 0 new, 1 removed, 2 kept
    if (index == g.heading) {
      setColumns(lvInfo, g.headingColumns);
      sortByCaption(lvInfo, true);
      // Applies where viewsql::inMegabytes holds for the group; it is applied again after the fill
      // for the new rows.
      if (viewsql::inMegabytes(g.firstChange)) alignCapacity(lvInfo);
      return;
    }
    if (change < 0 || change > 2) continue;
    setColumns(lvInfo, g.changeColumns);
    sortByCaption(lvInfo, true);
    if (viewsql::inMegabytes(g.firstChange)) alignCapacity(lvInfo);
    setStatus(QStringLiteral("Extracting details, please wait..."));
    // Paints the status text now, because the fill that follows blocks until every row is listed.
    StatusBar1->repaint();
    bool ok = false;
    const int id = selectedComputerId_.toInt(&ok);
    // The exception passes to the caller; the pane stays cleared.
    if (!ok) throw DbError("The selected computer has no valid ID.");
    const viewsql::View view = viewsql::after(g.firstChange, change);
    dmWidgets_.FillListView(viewsql::sql(view), viewsql::arguments(view, id), g.fields, lvInfo, ListBusy);
    if (viewsql::inMegabytes(g.firstChange)) alignCapacity(lvInfo);
    setStatus(QStringLiteral("%1 objects found.").arg(lvInfo->topLevelItemCount()));
    return;
  }
}

// All rows are collected before anything is shown. A query that fails after some rows throws, and
// the pane keeps none of them.
void ComputerViewsPage::showPairs(viewsql::View view, const std::function<PaneRow(const QSqlQuery&)>& pairs) {
  bool ok = false;
  const int id = selectedComputerId_.toInt(&ok);
  if (!ok) throw DbError("The selected computer has no valid ID.");
  QStringList captions, values;
  try {
    TxScope tx(dm_.QZIBTrans());
    {
      QSqlQuery q = dm_.run(viewsql::sql(view), viewsql::arguments(view, id));
      while (q.next())
        for (const auto& [caption, value] : pairs(q)) {
          captions << caption;
          values << value;
        }
      // next() returns false both at the end and on an error, so the error is checked only after
      // the loop.
      if (q.lastError().type() != QSqlError::NoError) throw DbError(q.lastError().text().toStdString());
    }
    dmWidgets_.FillListFromStrings(captions, values, lvInfo);
    // Without this commit the scope rolls back when it ends, including when FillListFromStrings
    // throws.
    tx.commit();
  } catch (const std::exception&) {
    // The error box says what failed (the scope has rolled back what it
    // started); the empty pane says why it is empty.
    setStatus(QStringLiteral("The details could not be read."));
    // Rethrown so that the caller shows the error box; the status text is set first.
    throw;
  }
}

namespace {

// A NULL value gives an empty string, as QVariant's toString does.
QString text(const QSqlQuery& q, const char* field) { return q.value(QLatin1String(field)).toString(); }

// A NUMERIC(18,2) column arrives as a double whose own text may carry
// binary noise ("134217727.99000001"): at most two decimals, "" for NULL.
QString decimalText(const QSqlQuery& q, const char* field) {
  const QVariant v = q.value(QLatin1String(field));
  return v.isNull() ? QString() : QString::fromStdString(plat::formatDecimal(v.toDouble(), 0, 2));
}

}  // namespace

void ComputerViewsPage::ShowGeneralInfo() {
  // Each result row adds 22 caption/value pairs in this fixed order; sorting is off for this view,
  // so they keep that order.
  showPairs(viewsql::View::General, [this](const QSqlQuery& q) -> PaneRow {
    const QString mb = QStringLiteral(" MB");
    return {
        {"Machine Name", text(q, "MACHINENAME")},
        {"Asset Tag", text(q, "ASSETTAG")},
        {"Serial Number", text(q, "SERIALNO")},
        {"Model", text(q, "PCMODEL")},
        {"Manufacturer", text(q, "PCMAN")},
        {"Operating System", text(q, "OSNAME") + QStringLiteral(" %1 [%2.%3.%4]")
                                                    .arg(text(q, "OSVERSION"), text(q, "MAJOR"),
                                                         text(q, "MINOR"), text(q, "BUILD"))},
        {"Product ID", text(q, "PRODUCTID")},
        {"Product Key", text(q, "PRODUCTKEY")},
        {"Registered User", text(q, "REGUSER")},
        {"Registered Organization", text(q, "REGORG")},
        {"Total RAM", text(q, "RAMTOT") + mb},
        {"Total Page", decimalText(q, "PAGTOT") + mb},
        {"Total Virtual Memory", decimalText(q, "VIRTOT") + mb},
        {"Bios Name", text(q, "PCBIOSNAME")},
        {"Bios Version", text(q, "PCBIOSCPYRGT")},
        {"Bios Date", text(q, "PCBIOSDATE")},
        {"Bios Extended Info", text(q, "PCBIOSEXT")},
        {"No of associated peripherals", text(q, "PCOUNT")},
        {"IP Address", text(q, "IPADDRESS")},
        {"Last Logon User", text(q, "PCUSER")},
        {"Last Audit Date", dm_.formatField(SQL_TIMESTAMP, q.value(QStringLiteral("LASTAUDIT")))},
    };
  });
}

void ComputerViewsPage::ShowCpuInfo() {
  // Eight pairs per result row; several processor rows follow one another unsorted.
  showPairs(viewsql::View::Processor, [](const QSqlQuery& q) -> PaneRow {
    return {{"Vendor", text(q, "VENDOR")},       {"Vendor ID", text(q, "VENDORID")},
            {"Name", text(q, "CODENAME")},       {"Frequency", text(q, "FREQUENCY")},
            {"Family", text(q, "FAMILY")},       {"Model", text(q, "MODEL")},
            {"Stepping", text(q, "STEPPING")},   {"No Of CPU", text(q, "CPUCOUNT")}};
  });
}

void ComputerViewsPage::ShowDisplayInfo() {
  // One "Adapter" pair per result row; the displays view is sorted by caption, so adapters appear
  // in caption order.
  showPairs(viewsql::View::Display, [](const QSqlQuery& q) -> PaneRow { return {{"Adapter", text(q, "ADAPTER")}}; });
}

void ComputerViewsPage::ShowUserDetails() {
  // Seven pairs per result row, kept in this order because sorting is off for this view.
  showPairs(viewsql::View::User, [](const QSqlQuery& q) -> PaneRow {
    return {{"User Name", text(q, "USERNAME")},   {"Employee No", text(q, "EMPNO")},
            {"User Def 1", text(q, "USER_DEF1")}, {"User Def 2", text(q, "USER_DEF2")},
            {"User Def 3", text(q, "USER_DEF3")}, {"User Def 4", text(q, "USER_DEF4")},
            {"User Def 5", text(q, "USER_DEF5")}};
  });
}
