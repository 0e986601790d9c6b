/*
 * Builds the widgets of the main window's wizard pages and hands them out through public pointers,
 * which the window wires to its handlers after construction. Each control gets an object name by
 * which it is found. Pages are laid out with box layouts. The scan and import pages share a log
 * panel built by addLogPanel. The import page fills its file list through setFolder, which can be
 * called again whenever the folder changes.
 */
#include "tracker/wizard_pages.h"

#include <QAction>
#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "gui/memo_log.h"
#include "gui/scan_picture.h"
#include "tracker/computer_views.h"
#include "tracker/globini_widgets.h"
#include "tracker/text_rows.h"
#include "tracker/xp_bar.h"

namespace {

// A hatched ellipse behind one choice of the welcome page.
class ChoiceEllipse : public QWidget {
 public:
  // The fixed 260 by 64 size gives every choice the same ellipse whatever its caption's length, so
  // the column of choices lines up.
  ChoiceEllipse(QColor color, QWidget* parent) : QWidget(parent), color_(color) { setFixedSize(260, 64); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color_.darker(140), 1));
    p.setBrush(QBrush(color_, Qt::BDiagPattern));
    // Shrinking the rectangle by a pixel on each side keeps the one-pixel outline inside the
    // widget, where it would otherwise be clipped at the right and bottom edges.
    p.drawEllipse(rect().adjusted(1, 1, -2, -2));
  }

 private:
  QColor color_;
};

QProgressBar* makeProgressBar(const char* name, QWidget* parent) {
  auto* bar = new QProgressBar(parent);
  bar->setObjectName(QString::fromLatin1(name));
  // Every bar starts at 0 of a 0 to 100 range; a caller that counts something else must set its
  // own range.
  bar->setRange(0, 100);
  bar->setValue(0);
  return bar;
}

// The "Scanning details..." panel with its log memo, at the right of a page.
QPlainTextEdit* addLogPanel(const char* panelName, const char* memoName, QWidget* page, QBoxLayout* layout) {
  auto* panel = new QGroupBox(QStringLiteral("Scanning details..."), page);
  panel->setObjectName(QString::fromLatin1(panelName));
  auto* pl = new QVBoxLayout(panel);
  auto* memo = new QPlainTextEdit(panel);
  memo->setObjectName(QString::fromLatin1(memoName));
  memo->setReadOnly(true);
  // Long paths and names wrap, so every line shows whole.
  memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  memo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  limitLogMemo(memo);
  pl->addWidget(memo);
  // Stretch factor 1 lets the panel take all the width the page's other items leave over.
  layout->addWidget(panel, 1);
  return memo;
}

}  // namespace

WelcomePage::WelcomePage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("qvmainpage"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);

  auto* left = new QVBoxLayout;
  sysinfo = new XpBar(QStringLiteral("System Information"), this);
  sysinfo->setObjectName(QStringLiteral("sysinfo"));
  woVer = new XpBar(QStringLiteral("Quarvane Version Details"), this);
  woVer->setObjectName(QStringLiteral("woVer"));
  // Both bars get the same fixed width, so the left column does not grow with their contents and
  // the choices on the right get the rest.
  sysinfo->setFixedWidth(250);
  woVer->setFixedWidth(250);
  left->addWidget(sysinfo);
  left->addWidget(woVer);
  left->addStretch();
  layout->addLayout(left);

  auto* right = new QVBoxLayout;
  auto* group = new QButtonGroup(this);
  struct Choice {
    QRadioButton** button;
    const char* name;
    const char* caption;
    QColor color;
  };
  // Each entry holds the address of the member pointer to fill, so one loop creates, names and
  // styles all four buttons.
  const Choice choices[] = {
      {&rbManageCompInfo, "rbManageCompInfo", "&Computer Properties", QColor(0, 200, 0)},
      {&rbscancomputer, "rbscancomputer", "&Scan Computer", QColor(230, 200, 0)},
      {&rbImport, "rbImport", "&Import Audited Results", QColor(0, 128, 128)},
      {&rbViewAR, "rbViewAR", "S&ystem Settings", QColor(128, 0, 0)},
  };
  right->addStretch();
  for (const Choice& c : choices) {
    auto* ellipse = new ChoiceEllipse(c.color, this);
    auto* el = new QHBoxLayout(ellipse);
    // The 40-pixel left margin moves the button in from the ellipse's left edge, where the curve
    // is narrow.
    el->setContentsMargins(40, 0, 10, 0);
    *c.button = new QRadioButton(QString::fromLatin1(c.caption), ellipse);
    (*c.button)->setObjectName(QString::fromLatin1(c.name));
    QFont f = (*c.button)->font();
    f.setBold(true);
    (*c.button)->setFont(f);
    el->addWidget(*c.button);
    // The four buttons have different ellipses as parents, so only this group, which is exclusive
    // by default, makes them act as one set of radio buttons.
    group->addButton(*c.button);
    right->addWidget(ellipse, 0, Qt::AlignHCenter);
  }
  right->addStretch();
  // One choice starts checked, so the page never shows with no choice made.
  rbManageCompInfo->setChecked(true);
  layout->addLayout(right, 1);
}

ScanPage::ScanPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("qvpage1"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);

  auto* left = new QVBoxLayout;
  JvXPButton1 = makeScanButton(this, 64, QSize(160, 130));
  pbScan = makeProgressBar("pbScan", this);
  pbScan->setFixedWidth(160);
  left->addStretch();
  left->addWidget(JvXPButton1, 0, Qt::AlignHCenter);
  left->addWidget(pbScan, 0, Qt::AlignHCenter);
  left->addStretch();
  layout->addLayout(left);

  mmAuditLog = addLogPanel("JvNavPaneToolPanel2", "mmAuditLog", this, layout);
}

ComputerPropertiesPage::ComputerPropertiesPage(ComputerViewsPage* views, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("qvpage2"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  // The views widget is reparented onto this page, which from then on owns and deletes it.
  views->setParent(this);
  layout->addWidget(views, 1);
  QWidget* panel = views->toolBar;

  JvNavIconButton1 = new QToolButton(panel);
  JvNavIconButton1->setObjectName(QStringLiteral("JvNavIconButton1"));
  JvNavIconButton1->setToolTip(QStringLiteral("Reports"));
  // InstantPopup opens the menu on any click, since the button has no action of its own.
  JvNavIconButton1->setPopupMode(QToolButton::InstantPopup);
  JvNavIconButton1->setAutoRaise(true);
  PopupMenu1 = new QMenu(JvNavIconButton1);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  auto addItem = [this](const char* name, const char* caption) {
    QAction* a = PopupMenu1->addAction(QString::fromLatin1(caption));
    a->setObjectName(QString::fromLatin1(name));
    return a;
  };
  PrintComputerProperties1 = addItem("PrintComputerProperties1", "Print Selected &Computer Properties");
  PrintSoftwareLicenseDiscrepancyReport1 =
      addItem("PrintSoftwareLicenseDiscrepancyReport1", "Print Software &License Discrepancy Report");
  ComputerSummaryListing1 = addItem("ComputerSummaryListing1", "Print Computer &Summary Listing");
  PrintOSSummaryListing1 = addItem("PrintOSSummaryListing1", "Print &OS Summary Listing");
  JvNavIconButton1->setMenu(PopupMenu1);
  // The report button goes at the end of the views' own tool bar, after whatever that bar already
  // holds.
  views->toolBar->addWidget(JvNavIconButton1);
}

void ComputerPropertiesPage::setReportIcon(const ImageList& tools) {
  // Index 24 needs at least 25 images; with a shorter list, such as one loaded from incomplete
  // bitmaps, the button is left as it is.
  if (tools.size() > 24) JvNavIconButton1->setIcon(QIcon(tools[24]));
}

SettingsPage::SettingsPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("qvpage3"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(30, 30, 30, 30);
  auto* label = new QLabel(QStringLiteral("Company Name"), this);
  label->setObjectName(QStringLiteral("lbCompName"));
  edCompName = new QLineEdit(this);
  edCompName->setObjectName(QStringLiteral("edCompName"));
  // The name is capped at 200 characters as the user types.
  edCompName->setMaxLength(200);
  label->setBuddy(edCompName);
  layout->addWidget(label);
  layout->addWidget(edCompName);
  layout->addStretch();
}

ImportPage::ImportPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("qvpage4"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);

  auto* location = new QGroupBox(QStringLiteral("Audited Results Location"), this);
  location->setObjectName(QStringLiteral("JvNavPaneToolPanel3"));
  location->setFixedWidth(250);
  auto* ll = new QVBoxLayout(location);
  auto* folderRow = new QHBoxLayout;
  JvDirectoryListBox1 = new QLineEdit(location);
  JvDirectoryListBox1->setObjectName(QStringLiteral("JvDirectoryListBox1"));
  btnBrowse = new QPushButton(QStringLiteral("..."), location);
  btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
  btnBrowse->setToolTip(QStringLiteral("Choose the folder of the scan files"));
  btnBrowse->setFixedWidth(30);
  folderRow->addWidget(JvDirectoryListBox1, 1);
  folderRow->addWidget(btnBrowse);
  ll->addLayout(folderRow);
  lbFolderState = new QLabel(location);
  lbFolderState->setObjectName(QStringLiteral("lbFolderState"));
  lbFolderState->setWordWrap(true);
  lbFolderState->setStyleSheet(QStringLiteral("color: #b00000;"));
  // Hidden until setFolder is given a path that is no folder.
  lbFolderState->hide();
  ll->addWidget(lbFolderState);
  fbVyx = new QListWidget(location);
  fbVyx->setObjectName(QStringLiteral("fbVyx"));
  fbVyx->setFlow(QListView::TopToBottom);
  // Items run down a column and wrap into a new column once the list's height is full; Adjust lays
  // them out again when the list is resized.
  fbVyx->setWrapping(true);
  fbVyx->setResizeMode(QListView::Adjust);
  // Long file names scroll sideways (by column they would not scroll at
  // all while the names fill one column).
  fbVyx->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // The delegate makes every row tall enough for the marks above capitals in file names.
  fbVyx->setItemDelegate(new TextRowDelegate(fbVyx));
  ll->addWidget(fbVyx, 1);
  import = new QPushButton(QStringLiteral("Import Now"), location);
  import->setObjectName(QStringLiteral("import"));
  QFont bold = import->font();
  bold.setBold(true);
  import->setFont(bold);
  import->setMinimumHeight(32);
  ll->addWidget(import);
  pbimport = makeProgressBar("pbimport", location);
  ll->addWidget(pbimport);
  // The batch's progress: the file being imported of all listed.
  pbBatch = makeProgressBar("pbBatch", location);
  // Shows the value over the maximum, e.g. "File 3 of 12" for value 3 and maximum 12.
  pbBatch->setFormat(QStringLiteral("File %v of %m"));
  pbBatch->hide();  // until the first batch
  ll->addWidget(pbBatch);
  layout->addWidget(location);
  mmimportlog = addLogPanel("JvNavPaneToolPanel4", "mmimportlog", this, layout);

  // Comes last because setFolder writes to the line edit, the list and the state label, which must
  // all exist by then.
  setFolder(QDir::currentPath());
}

void ImportPage::setFolder(const QString& folder) {
  JvDirectoryListBox1->setText(folder);
  // Cleared before the check, so a path that is no folder leaves an empty list rather than the
  // previous folder's files.
  fbVyx->clear();
  // An empty list says "no scan files here"; a name that is no folder
  // says so itself.
  const QFileInfo info(folder);
  const bool isFolder = info.isDir();
  lbFolderState->setText(isFolder       ? QString()
                         : info.exists() ? QStringLiteral("\"%1\" is a file, not a folder.").arg(folder)
                                         : QStringLiteral("The folder \"%1\" does not exist.").arg(folder));
  lbFolderState->setVisible(!isFolder);
  if (!isFolder) return;
  // The listing below skips QDir's own sort (Unsorted), since std::sort orders the names
  // afterwards.
  QDir dir(folder);
  // Unreadable files are listed too: the import reports them.
  QFileInfoList files = dir.entryInfoList({QStringLiteral("*.vyx")}, QDir::Files | QDir::Hidden, QDir::Unsorted);
  // In the order of the other lists; names that differ only in case in a
  // fixed order all the same, since the import takes them in list order.
  std::sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
    const int order = compareListTexts(a.fileName(), b.fileName());
    // When compareListTexts finds two names equal, QString's comparison of UTF-16 code units
    // decides, so "A.vyx" comes before "a.vyx" and the order is strict.
    return order != 0 ? order < 0 : a.fileName() < b.fileName();
  });
  for (const QFileInfo& f : files) {
    auto* item = new QListWidgetItem(f.fileName(), fbVyx);
    // The list shows only the file name; the full path rides along in UserRole for whatever reads
    // the item.
    item->setData(Qt::UserRole, f.absoluteFilePath());
    item->setToolTip(f.absoluteFilePath());
  }
}
