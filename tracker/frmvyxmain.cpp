#include "tracker/frmvyxmain.h"

#include <QKeyEvent>

#include <QApplication>
#include <QBitmap>
#include <QRegularExpression>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>

#include "gui/busy_cursor.h"
#include "gui/keyboard_focus.h"
#include "gui/memo_log.h"
#include "gui/scan_picture.h"
#include "platform/memory_source.h"
#include "platform/registry.h"
#include "platform/system_source.h"
#include "tracker/computer_views.h"
#include "tracker/core/audit_store.h"
#include "tracker/core/globini.h"
#include "tracker/core/qzmeldm.h"
#include "tracker/core/scan_import.h"
#include "tracker/globini_widgets.h"
#include "tracker/core/local_scan.h"
#include "tracker/qrcompossumm.h"
#include "tracker/qrcompprop.h"
#include "tracker/qrcompsumm.h"
#include "tracker/qrsoftlic.h"
#include "tracker/qzmeldm_widgets.h"
#include "tracker/vellanguage.h"

namespace {

constexpr const char* kBlankComputer = "Blank computer is not allowed.";
constexpr const char* kNotAScanFile = "This file is not a scan file; nothing of it is imported.";

QString firstLine(const QString& s) {
  const qsizetype cut = s.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
  return cut < 0 ? s : s.left(cut);
}

// ---- pictures drawn here; a file of the same name in the program folder
// ---- takes their place

QPixmap strip(int count, int size, const std::function<void(QPainter&, int, QRect)>& draw) {
  QPixmap pm(count * size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < count; ++i) draw(p, i, QRect(i * size, 0, size, size));
  return pm;
}

ImageList split(const QPixmap& pm, int size) {
  ImageList list;
  for (int x = 0; x + size <= pm.width(); x += size) list << pm.copy(x, 0, size, size);
  return list;
}

void drawFolder(QPainter& p, QRect r, QColor c, bool open) {
  p.setPen(c.darker(160));
  p.setBrush(c);
  p.drawRect(r.adjusted(1, 4, -2, -3));
  p.drawRect(QRect(r.left() + 1, r.top() + 2, 6, 3));
  if (open) {
    p.setBrush(c.lighter(130));
    p.drawPolygon(QPolygon({QPoint(r.left() + 3, r.top() + 7), QPoint(r.right(), r.top() + 7),
                            QPoint(r.right() - 2, r.bottom() - 3), QPoint(r.left() + 1, r.bottom() - 3)}));
  }
}

void drawComputer(QPainter& p, QRect r, QColor screen) {
  p.setPen(QColor(40, 40, 60));
  p.setBrush(screen);
  p.drawRect(r.adjusted(2, 2, -3, -6));
  p.setBrush(QColor(90, 90, 110));
  p.drawRect(QRect(r.left() + 5, r.bottom() - 3, r.width() - 10, 2));
}

void drawPrinter(QPainter& p, QRect r, QColor c) {
  p.setPen(QColor(40, 40, 60));
  p.setBrush(Qt::white);
  p.drawRect(r.adjusted(4, 1, -5, -8));
  p.setBrush(c);
  p.drawRect(r.adjusted(1, 6, -2, -4));
  p.setBrush(Qt::white);
  p.drawRect(r.adjusted(4, 11, -5, -1));
}

// Tree images: root (selected, normal), then group (selected, normal).
QPixmap defaultInqTree() {
  return strip(4, 16, [](QPainter& p, int i, QRect r) {
    if (i < 2) drawComputer(p, r, i == 0 ? QColor(120, 200, 255) : QColor(70, 130, 200));
    else drawFolder(p, r, QColor(240, 200, 80), i == 2);
  });
}

// Tool images; 24 is the report button.
QPixmap defaultTool(bool off) {
  return strip(32, 16, [off](QPainter& p, int i, QRect r) {
    const QColor hue = off ? QColor(150, 150, 150) : QColor::fromHsv((i * 47) % 360, 150, 220);
    if (i == 24) drawPrinter(p, r, off ? hue : QColor(60, 120, 200));
    else if (i % 3 == 0) drawComputer(p, r, hue);
    else if (i % 3 == 1) drawFolder(p, r, hue, false);
    else {
      p.setPen(hue.darker(150));
      p.setBrush(hue);
      p.drawEllipse(r.adjusted(3, 3, -4, -4));
    }
  });
}

QPixmap defaultHomePicture() {
  QPixmap pm(200, 300);
  pm.fill(QColor(233, 240, 250));
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 0, 300);
  g.setColorAt(0, QColor(214, 226, 245));
  g.setColorAt(1, QColor(250, 252, 255));
  p.fillRect(pm.rect(), g);
  for (int i = 0; i < 3; ++i) {
    const QRect r(30 + i * 50, 200 - i * 40, 60, 44);
    p.setPen(QPen(QColor(40, 70, 120), 2));
    p.setBrush(QColor(180 - i * 30, 210, 245));
    p.drawRoundedRect(r, 4, 4);
    p.drawLine(r.center().x(), r.bottom(), r.center().x(), r.bottom() + 8);
  }
  p.setPen(QPen(QColor(30, 140, 60), 3));
  p.drawLine(60, 270, 165, 150);
  return pm;
}

// A Windows bitmap with its own mask: the bottom-left pixel's colour is
// transparent. Null when the file is missing or unreadable.
QPixmap loadTransparentBitmap(const QString& path) {
  QImage image(path);
  if (image.isNull()) return {};
  QPixmap pm = QPixmap::fromImage(image);
  pm.setMask(QBitmap::fromImage(image.createMaskFromColor(image.pixel(0, image.height() - 1), Qt::MaskInColor)));
  return pm;
}

// A hatched ellipse behind one choice of the welcome page.
class ChoiceEllipse : public QWidget {
 public:
  ChoiceEllipse(QColor color, QWidget* parent) : QWidget(parent), color_(color) { setFixedSize(260, 64); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color_.darker(140), 1));
    p.setBrush(QBrush(color_, Qt::BDiagPattern));
    p.drawEllipse(rect().adjusted(1, 1, -2, -2));
  }

 private:
  QColor color_;
};

QProgressBar* makeProgressBar(const char* name, QWidget* parent) {
  auto* bar = new QProgressBar(parent);
  bar->setObjectName(QString::fromLatin1(name));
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
  layout->addWidget(panel, 1);
  return memo;
}

QLabel* boldLabel(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  return l;
}

}  // namespace

// ---- small parts --------------------------------------------------------

QString DialogFolderChooser::chooseFolder(QWidget* parent, const QString& start) {
  return QFileDialog::getExistingDirectory(parent, QStringLiteral("Audited Results Location"), start);
}

#ifndef QZ_VERSION
#define QZ_VERSION "1.0.0.0"
#endif

VersionDetails programVersionDetails() {
  return {QStringLiteral("Quarvane Ziva"), QStringLiteral(QZ_VERSION),
          QStringLiteral("Copyright (C) Quarvane"), QString::fromLatin1(kApplicationTitle)};
}

XpBar::XpBar(const QString& caption, QWidget* parent) : QGroupBox(caption, parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 6, 6, 6);
  layout->setSpacing(3);
  setStyleSheet(QStringLiteral(
      "QGroupBox { background: #f4f7fc; border: 1px solid #9bb3d8; border-radius: 4px; margin-top: 20px; }"
      "QGroupBox::title { subcontrol-origin: margin; left: 0px; padding: 2px 8px; color: white;"
      " background: #3d68ac; font-weight: bold; border-radius: 3px; }"));
}

void XpBar::addItem(const QString& caption) {
  auto* l = new QLabel(caption, this);
  l->setObjectName(QStringLiteral("%1_item%2").arg(objectName()).arg(items().size()));
  l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  l->setWordWrap(true);
  qobject_cast<QVBoxLayout*>(layout())->addWidget(l);
}

QStringList XpBar::items() const {
  QStringList out;
  for (QLabel* l : findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) out << l->text();
  return out;
}

// ---- the window -----------------------------------------------------------

Tfrmvyxmainform::Tfrmvyxmainform(TdmWidgets& dm, plat::Platform& platform, const KestrelState& state,
                                 ComputerInfo& qvcomputer, const MainWindowServices& services,
                                 std::optional<VersionDetails> version, QWidget* parent)
    : QWidget(parent),
      dm_(dm.dm()),
      dmWidgets_(dm),
      platform_(platform),
      qvcomputer_(qvcomputer),
      dialogs_(services.dialogs),
      chooser_(services.chooser),
      reports_(services.reports),
      version_(std::move(version)),
      ctx_{platform, services.collectorBoxes, state},
      identity_(SystemInfoStartup(platform)) {
  workgroupSource_ = [] { return localscan::LocalWorkgroup(); };
  // The pictures as designed; loadBitmaps may replace them.
  dmWidgets_.ImgInqTree = split(defaultInqTree(), 16);
  dmWidgets_.imgTool = split(defaultTool(false), 16);
  dmWidgets_.ImgToolOff = split(defaultTool(true), 16);
  propertiesPage = new ComputerViewsPage(dmWidgets_, services.confirm);
  propertiesPage->setObjectName(QStringLiteral("propertiesPage"));
  connect(propertiesPage, &ComputerViewsPage::selectedComputerChanged, this,
          [this](const QString& id) { SelectedComputerID = id; });
  buildLayout();
  readFormStorage();
  FormCreate();
  setActivePage(kWelcome);
}

Tfrmvyxmainform::~Tfrmvyxmainform() {
  // The children go after this window has stopped being one: what they
  // signal on the way (the folder box's edit ends as it loses the focus)
  // must not reach its handlers.
  for (QObject* child : findChildren<QObject*>()) QObject::disconnect(child, nullptr, this, nullptr);
}

QString Tfrmvyxmainform::formStorageFile(const QString& programFolder) {
  return defaultDatabaseFolder(programFolder) + QStringLiteral("quarvane.ini");
}

void Tfrmvyxmainform::buildLayout() {
  setObjectName(QStringLiteral("frmvyxmainform"));
  setWindowTitle(QString::fromLatin1(kApplicationTitle));
  setFixedSize(766, 509);

  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  // Navigation pane with its one page "Home".
  auto* JvNav = new QFrame(this);
  JvNav->setObjectName(QStringLiteral("JvNav"));
  JvNav->setFixedWidth(217);
  JvNav->setStyleSheet(QStringLiteral("#JvNav { background: #e9f0fa; }"));
  auto* navLayout = new QVBoxLayout(JvNav);
  navLayout->setContentsMargins(0, 0, 0, 0);
  navLayout->setSpacing(0);
  auto* navCaption = boldLabel(QStringLiteral("Home"), JvNav);
  navCaption->setObjectName(QStringLiteral("jvMainPanel_caption"));
  navCaption->setStyleSheet(QStringLiteral("color: white; background: #3d68ac; padding: 6px;"));
  navLayout->addWidget(navCaption);
  auto* jvMainPanel = new QWidget(JvNav);
  jvMainPanel->setObjectName(QStringLiteral("jvMainPanel"));
  auto* panelLayout = new QVBoxLayout(jvMainPanel);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  jvMainPanelPicture = new QLabel(jvMainPanel);
  jvMainPanelPicture->setObjectName(QStringLiteral("jvMainPanelPicture"));
  jvMainPanelPicture->setAlignment(Qt::AlignCenter);
  jvMainPanelPicture->setScaledContents(true);
  jvMainPanelPicture->setPixmap(defaultHomePicture());
  panelLayout->addWidget(jvMainPanelPicture);
  navLayout->addWidget(jvMainPanel, 1);
  outer->addWidget(JvNav);

  auto* jvSplit = new QFrame(this);
  jvSplit->setObjectName(QStringLiteral("jvSplit"));
  jvSplit->setFrameShape(QFrame::VLine);
  jvSplit->setFrameShadow(QFrame::Sunken);
  outer->addWidget(jvSplit);

  auto* right = new QWidget(this);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->setSpacing(0);
  outer->addWidget(right, 1);

  // Header.
  auto* qvlitehdr = new QFrame(right);
  qvlitehdr->setObjectName(QStringLiteral("qvlitehdr"));
  qvlitehdr->setFixedHeight(65);
  qvlitehdr->setStyleSheet(QStringLiteral(
      "#qvlitehdr { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #b9cdea); }"
      "QLabel { background: transparent; color: #1f3f73; }"));
  auto* hdrLayout = new QVBoxLayout(qvlitehdr);
  hdrLayout->setContentsMargins(14, 6, 14, 6);
  hdrLayout->setSpacing(0);
  auto* hdrCaption = new QLabel(QStringLiteral("Quarvane Ziva"), qvlitehdr);
  hdrCaption->setObjectName(QStringLiteral("qvlitehdr_caption"));
  QFont capFont(QStringLiteral("Tahoma"), 18);
  capFont.setBold(true);
  hdrCaption->setFont(capFont);
  headerSlogan_ = new QLabel(QStringLiteral("Know every computer you own."), qvlitehdr);
  headerSlogan_->setObjectName(QStringLiteral("qvlitehdr_slogan"));
  hdrLayout->addWidget(hdrCaption);
  hdrLayout->addWidget(headerSlogan_);
  rightLayout->addWidget(qvlitehdr);

  // Wizard pages.
  qvlitewizard_ = new QStackedWidget(right);
  qvlitewizard_->setObjectName(QStringLiteral("qvlitewizard"));
  qvlitewizard_->addWidget(buildWelcomePage());
  qvlitewizard_->addWidget(buildScanPage());
  qvlitewizard_->addWidget(buildPropertiesPage());
  qvlitewizard_->addWidget(buildSettingsPage());
  qvlitewizard_->addWidget(buildImportPage());
  rightLayout->addWidget(qvlitewizard_, 1);

  // Button bar, under a rule of its own.
  auto* rule = new QFrame(right);
  rule->setObjectName(QStringLiteral("qvlitewizard_rule"));
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);
  rightLayout->addWidget(rule);
  auto* bar = new QFrame(right);
  bar->setObjectName(QStringLiteral("qvlitewizard_buttons"));
  bar->setFixedHeight(42);
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(8, 6, 8, 6);
  barLayout->addStretch();
  nextButton_ = new QPushButton(QStringLiteral("&Next >"), bar);
  nextButton_->setObjectName(QStringLiteral("qvlitewizard_next"));
  finishButton_ = new QPushButton(QStringLiteral("&Finish"), bar);
  finishButton_->setObjectName(QStringLiteral("qvlitewizard_finish"));
  cancelButton_ = new QPushButton(QStringLiteral("Cancel"), bar);
  cancelButton_->setObjectName(QStringLiteral("qvlitewizard_cancel"));
  barLayout->addWidget(nextButton_);
  barLayout->addWidget(finishButton_);
  barLayout->addWidget(cancelButton_);
  rightLayout->addWidget(bar);
  connect(nextButton_, &QPushButton::clicked, this, &Tfrmvyxmainform::wizardNext);
  connect(finishButton_, &QPushButton::clicked, this, &Tfrmvyxmainform::qvlitewizardFinishButtonClick);
  connect(cancelButton_, &QPushButton::clicked, this, &Tfrmvyxmainform::qvlitewizardCancelButtonClick);

  // Every Tab stop shows that it has the focus: the default button looks
  // focused at all times, a read-only memo has no cursor.
  for (QWidget* control :
       std::initializer_list<QWidget*>{nextButton_, finishButton_, cancelButton_, mmAuditLog, fbVyx, mmimportlog})
    showFocusFrame(control);
  firstMovePicksCurrentRow(fbVyx);

  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

QWidget* Tfrmvyxmainform::buildWelcomePage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("qvmainpage"));
  auto* layout = new QHBoxLayout(page);
  layout->setContentsMargins(10, 10, 10, 10);

  auto* left = new QVBoxLayout;
  sysinfo = new XpBar(QStringLiteral("System Information"), page);
  sysinfo->setObjectName(QStringLiteral("sysinfo"));
  woVer = new XpBar(QStringLiteral("Quarvane Version Details"), page);
  woVer->setObjectName(QStringLiteral("woVer"));
  sysinfo->setFixedWidth(250);
  woVer->setFixedWidth(250);
  left->addWidget(sysinfo);
  left->addWidget(woVer);
  left->addStretch();
  layout->addLayout(left);

  auto* right = new QVBoxLayout;
  auto* group = new QButtonGroup(page);
  struct Choice {
    QRadioButton** button;
    const char* name;
    const char* caption;
    QColor color;
  };
  const Choice choices[] = {
      {&rbManageCompInfo, "rbManageCompInfo", "&Computer Properties", QColor(0, 200, 0)},
      {&rbscancomputer, "rbscancomputer", "&Scan Computer", QColor(230, 200, 0)},
      {&rbImport, "rbImport", "&Import Audited Results", QColor(0, 128, 128)},
      {&rbViewAR, "rbViewAR", "S&ystem Settings", QColor(128, 0, 0)},
  };
  right->addStretch();
  for (const Choice& c : choices) {
    auto* ellipse = new ChoiceEllipse(c.color, page);
    auto* el = new QHBoxLayout(ellipse);
    el->setContentsMargins(40, 0, 10, 0);
    *c.button = new QRadioButton(QString::fromLatin1(c.caption), ellipse);
    (*c.button)->setObjectName(QString::fromLatin1(c.name));
    QFont f = (*c.button)->font();
    f.setBold(true);
    (*c.button)->setFont(f);
    el->addWidget(*c.button);
    group->addButton(*c.button);
    right->addWidget(ellipse, 0, Qt::AlignHCenter);
  }
  right->addStretch();
  rbManageCompInfo->setChecked(true);
  layout->addLayout(right, 1);
  return page;
}

QWidget* Tfrmvyxmainform::buildScanPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("qvpage1"));
  auto* layout = new QHBoxLayout(page);
  layout->setContentsMargins(8, 8, 8, 8);

  auto* left = new QVBoxLayout;
  JvXPButton1 = new QToolButton(page);
  JvXPButton1->setObjectName(QStringLiteral("JvXPButton1"));
  JvXPButton1->setText(QStringLiteral("Scan Now"));
  JvXPButton1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  JvXPButton1->setIcon(QIcon(scanPicture(64)));
  JvXPButton1->setIconSize(QSize(64, 64));
  QFont bold = JvXPButton1->font();
  bold.setBold(true);
  bold.setPointSize(bold.pointSize() + 2);
  JvXPButton1->setFont(bold);
  JvXPButton1->setFixedSize(160, 130);
  connect(JvXPButton1, &QToolButton::clicked, this, &Tfrmvyxmainform::JvXPButton1Click);
  pbScan = makeProgressBar("pbScan", page);
  pbScan->setFixedWidth(160);
  left->addStretch();
  left->addWidget(JvXPButton1, 0, Qt::AlignHCenter);
  left->addWidget(pbScan, 0, Qt::AlignHCenter);
  left->addStretch();
  layout->addLayout(left);

  mmAuditLog = addLogPanel("JvNavPaneToolPanel2", "mmAuditLog", page, layout);
  return page;
}

QWidget* Tfrmvyxmainform::buildPropertiesPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("qvpage2"));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(4, 4, 4, 4);
  propertiesPage->setParent(page);
  layout->addWidget(propertiesPage, 1);
  QWidget* panel = propertiesPage->toolBar;

  JvNavIconButton1 = new QToolButton(panel);
  JvNavIconButton1->setObjectName(QStringLiteral("JvNavIconButton1"));
  JvNavIconButton1->setToolTip(QStringLiteral("Reports"));
  JvNavIconButton1->setPopupMode(QToolButton::InstantPopup);
  JvNavIconButton1->setAutoRaise(true);
  PopupMenu1 = new QMenu(JvNavIconButton1);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  auto addItem = [this](const char* name, const char* caption, void (Tfrmvyxmainform::*handler)()) {
    QAction* a = PopupMenu1->addAction(QString::fromLatin1(caption));
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  PrintComputerProperties1 = addItem("PrintComputerProperties1", "Print Selected &Computer Properties",
                                     &Tfrmvyxmainform::PrintComputerProperties1Click);
  PrintSoftwareLicenseDiscrepancyReport1 =
      addItem("PrintSoftwareLicenseDiscrepancyReport1", "Print Software &License Discrepancy Report",
              &Tfrmvyxmainform::PrintSoftwareLicenseDiscrepancyReport1Click);
  ComputerSummaryListing1 = addItem("ComputerSummaryListing1", "Print Computer &Summary Listing",
                                    &Tfrmvyxmainform::ComputerSummaryListing1Click);
  PrintOSSummaryListing1 =
      addItem("PrintOSSummaryListing1", "Print &OS Summary Listing", &Tfrmvyxmainform::PrintOSSummaryListing1Click);
  JvNavIconButton1->setMenu(PopupMenu1);
  if (dmWidgets_.imgTool.size() > 24) JvNavIconButton1->setIcon(QIcon(dmWidgets_.imgTool[24]));
  propertiesPage->toolBar->addWidget(JvNavIconButton1);
  return page;
}

QWidget* Tfrmvyxmainform::buildSettingsPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("qvpage3"));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(30, 30, 30, 30);
  auto* label = new QLabel(QStringLiteral("Company Name"), page);
  label->setObjectName(QStringLiteral("lbCompName"));
  edCompName = new QLineEdit(page);
  edCompName->setObjectName(QStringLiteral("edCompName"));
  edCompName->setMaxLength(200);
  label->setBuddy(edCompName);
  layout->addWidget(label);
  layout->addWidget(edCompName);
  layout->addStretch();
  return page;
}

QWidget* Tfrmvyxmainform::buildImportPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("qvpage4"));
  auto* layout = new QHBoxLayout(page);
  layout->setContentsMargins(8, 8, 8, 8);

  auto* location = new QGroupBox(QStringLiteral("Audited Results Location"), page);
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
  lbFolderState->hide();
  ll->addWidget(lbFolderState);
  fbVyx = new QListWidget(location);
  fbVyx->setObjectName(QStringLiteral("fbVyx"));
  fbVyx->setFlow(QListView::TopToBottom);
  fbVyx->setWrapping(true);
  fbVyx->setResizeMode(QListView::Adjust);
  // Long file names scroll sideways (by column they would not scroll at
  // all while the names fill one column).
  fbVyx->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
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
  pbBatch->setFormat(QStringLiteral("File %v of %m"));
  pbBatch->hide();  // until the first batch
  ll->addWidget(pbBatch);
  layout->addWidget(location);
  mmimportlog = addLogPanel("JvNavPaneToolPanel4", "mmimportlog", page, layout);

  connect(btnBrowse, &QPushButton::clicked, this, &Tfrmvyxmainform::btnBrowseClick);
  connect(JvDirectoryListBox1, &QLineEdit::editingFinished, this,
          [this] { setImportFolder(JvDirectoryListBox1->text()); });
  connect(import, &QPushButton::clicked, this, &Tfrmvyxmainform::importClick);
  setImportFolder(QDir::currentPath());
  return page;
}

// ---- creation and closing ---------------------------------------------------

void Tfrmvyxmainform::FormCreate() {
  try {
    const auto mb = [](uint64_t bytes) { return static_cast<qulonglong>(bytes / 1024 / 1024); };
    const QString user = QString::fromStdString(ReadLocalUserName(platform_));
    sysinfo->addItem(QStringLiteral("%1: %2(%3)")
                         .arg(QStringLiteral("Computer"), QString::fromStdString(qvcomputer_.localComputerName()), user));
    QString product;
    {
      plat::Registry reg(platform_);
      if (reg.openKeyReadOnly(WindowsVersionKeyName(identity_)) && reg.valueExists("ProductName"))
        product = QString::fromStdString(reg.readString("ProductName"));
    }
    const plat::VersionRecord ver = platform_.system().versionRecord().value_or(plat::VersionRecord{});
    sysinfo->addItem(QStringLiteral("%1: %2(%3.%4.%5)")
                         .arg(QStringLiteral("OS"), product)
                         .arg(ver.major)
                         .arg(ver.minor)
                         .arg(ver.build));
    sysinfo->addItem(QStringLiteral("%1: %2").arg(QStringLiteral("Registered to"),
                                                   QString::fromStdString(ReadRegisteredCompany(platform_, identity_))));
    const CpuSectionValues cpu = qvcomputer_.cpu();
    sysinfo->addItem(QStringLiteral("%1: %2(%3)")
                         .arg(QStringLiteral("CPU"), QString::fromStdString(cpu.Name).trimmed(),
                              QString::fromStdString(cpu.Manufacturer)));
    const plat::MemoryStatus mem = platform_.memory().globalMemoryStatus();
    sysinfo->addItem(QStringLiteral("%1: %2 MB").arg(QStringLiteral("Total RAM")).arg(mb(mem.totalPhys)));
    sysinfo->addItem(QStringLiteral("%1: %2 MB").arg(QStringLiteral("Available RAM")).arg(mb(mem.availPhys)));

    ShowVersionDetails();
    // A database made by an earlier version is upgraded as it connects,
    // which takes minutes on a large inventory: a progress box shows it.
    std::unique_ptr<QProgressDialog> upgrade;
    std::optional<HourGlass> busy;
    dm_.upgradeProgress = [&](int done, int total) {
      if (!upgrade) {
        busy.emplace();
        upgrade = std::make_unique<QProgressDialog>(
            QStringLiteral("Updating the inventory database for this version of the tracker..."), QString(), 0, total,
            this);
        upgrade->setWindowTitle(QString::fromLatin1(kApplicationTitle));
        upgrade->setMinimumDuration(0);
      }
      upgrade->setValue(done);
      QCoreApplication::processEvents();
    };
    // Without its database the window still gets its texts and pictures,
    // and serves what needs none.
    try {
      dm_.ConnectDatabase();
    } catch (const std::exception& e) {
      upgrade.reset();
      dialogs_.showError("Error", e.what());
    }
    dm_.upgradeProgress = nullptr;
    if (TvelLanguage* lng = dmWidgets_.qzLng()) lng->LoadLanguage(this);
  } catch (const std::exception& e) {
    dialogs_.showError("Error", e.what());
    return;
  }
  loadBitmaps();
}

void Tfrmvyxmainform::ShowVersionDetails() {
  if (!version_) return;
  woVer->addItem(QStringLiteral("%1: %2").arg(QStringLiteral("Title"), firstLine(version_->ProductName)));
  woVer->addItem(QStringLiteral("%1: %2").arg(QStringLiteral("Version"), firstLine(version_->FileVersion)));
  woVer->addItem(QStringLiteral("%1: %2").arg(QStringLiteral("Copyright"), firstLine(version_->LegalCopyRight)));
}

void Tfrmvyxmainform::loadBitmaps() {
  // The pictures drawn here stand until a file of the program folder
  // replaces them; the first file that is missing or unreadable ends the
  // replacing, without a message.
  HourGlass busy;
  const QString folder = dm_.settings().ProgramFolder;
  struct Strip {
    const char* file;
    ImageList& list;
  };
  const Strip strips[] = {{"inqtree.bmp", dmWidgets_.ImgInqTree},
                          {"vyxtool.bmp", dmWidgets_.imgTool},
                          {"vyxtooloff.bmp", dmWidgets_.ImgToolOff}};
  bool replacing = true;
  for (const Strip& s : strips) {
    const QPixmap pm = loadTransparentBitmap(folder + QString::fromLatin1(s.file));
    if (pm.isNull()) {
      replacing = false;
      break;
    }
    s.list = split(pm, 16);
  }
  if (replacing) {
    const QPixmap home(folder + QStringLiteral("quarvane.bmp"));
    if (!home.isNull()) jvMainPanelPicture->setPixmap(home);
  }
  if (dmWidgets_.imgTool.size() > 24) JvNavIconButton1->setIcon(QIcon(dmWidgets_.imgTool[24]));
}

void Tfrmvyxmainform::readFormStorage() {
  QSettings ini(formStorageFile(dm_.settings().ProgramFolder), QSettings::IniFormat);
  ini.beginGroup(QStringLiteral("quarvane"));
  edCompName->setText(ini.value(QStringLiteral("edCompName.Text")).toString().left(200));
}

// The ini text is made by QSettings in a scratch copy (so the rest of the
// file stays as it was); the file itself is then saved whole.
void Tfrmvyxmainform::writeFormStorage() {
  const QFileInfo file(formStorageFile(dm_.settings().ProgramFolder));
  QDir().mkpath(file.absolutePath());
  QTemporaryDir scratch;
  const QString copy = scratch.filePath(file.fileName());
  QByteArray bytes;
  if (scratch.isValid()) {
    QFile::copy(file.filePath(), copy);
    QSettings ini(copy, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("quarvane"));
    ini.setValue(QStringLiteral("edCompName.Text"), edCompName->text());
    ini.endGroup();
    ini.sync();
    QFile made(copy);
    if (ini.status() == QSettings::NoError && made.open(QIODevice::ReadOnly)) bytes = made.readAll();
  }
  if (bytes.isEmpty())
    throw std::runtime_error("Cannot save the settings file \"" + file.fileName().toStdString() +
                             "\": no scratch copy could be made in " + QDir::tempPath().toStdString() + ".");
  saveFileWhole(file.absoluteFilePath(), bytes, "the settings file");
}

void Tfrmvyxmainform::FormClose() {
  if (closed_) return;
  closed_ = true;
  try {
    writeFormStorage();
  } catch (const std::exception& e) {
    dialogs_.showError("Error", e.what());
  }
  dm_.DisconnectDatabase();
}

void Tfrmvyxmainform::keyPressEvent(QKeyEvent* event) {
  if (activePage() == kWelcome && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      event->modifiers() == Qt::NoModifier) {
    nextButton_->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

void Tfrmvyxmainform::closeEvent(QCloseEvent* event) {
  FormClose();
  QWidget::closeEvent(event);
}

// ---- the wizard -----------------------------------------------------------

int Tfrmvyxmainform::activePage() const { return qvlitewizard_->currentIndex(); }

void Tfrmvyxmainform::setActivePage(int index) {
  if (index < 0 || index >= kPageCount) return;
  qvlitewizard_->setCurrentIndex(index);
  updateButtons();
  // Focus on the page's first control, never on a button that a typed
  // blank would press.
  QWidget* first = nullptr;
  switch (index) {
    case kWelcome:
      for (QRadioButton* rb : {rbManageCompInfo, rbscancomputer, rbImport, rbViewAR})
        if (rb->isChecked()) first = rb;
      break;
    case kScan: first = JvXPButton1; break;
    case kProperties: first = JvNavIconButton1; break;
    case kSettings: first = edCompName; break;
    case kImport: first = JvDirectoryListBox1; break;
  }
  if (first) first->setFocus();
}

void Tfrmvyxmainform::updateButtons() {
  const bool welcome = activePage() == kWelcome;
  nextButton_->setVisible(welcome);
  finishButton_->setVisible(!welcome);
  (welcome ? nextButton_ : finishButton_)->setDefault(true);
}

void Tfrmvyxmainform::wizardNext() {
  // The page the handler prepared opens also when its preparation failed
  // (the error is shown by the application), never the page before it.
  try {
    qvlitewizardNextButtonClick();
  } catch (...) {
    setActivePage(activePage() + 1);
    throw;
  }
  setActivePage(activePage() + 1);
}

void Tfrmvyxmainform::qvlitewizardNextButtonClick() {
  if (activePage() != kWelcome) return;
  if (rbscancomputer->isChecked()) {
    setProgress(pbScan, 0);
    mmAuditLog->clear();
  } else if (rbManageCompInfo->isChecked()) {
    setActivePage(kScan);
    const QString root = dmWidgets_.qzLng()
                             ? dmWidgets_.qzLng()->ReadLanguageText(QStringLiteral("GENERAL"), QStringLiteral("Work Group"))
                             : QStringLiteral("Work Group");
    propertiesPage->enterPage(root);
    propertiesPage->gbCompDet->setTitle(QStringLiteral("Computer Details"));
  } else if (rbViewAR->isChecked()) {
    setActivePage(kProperties);
  } else {
    setActivePage(kSettings);
  }
}

void Tfrmvyxmainform::qvlitewizardFinishButtonClick() { setActivePage(kWelcome); }

void Tfrmvyxmainform::qvlitewizardCancelButtonClick() { close(); }

void Tfrmvyxmainform::setProgress(QProgressBar* bar, int position) {
  bar->setValue(position);
  bar->repaint();  // the thread stays busy until the handler ends
}

QDateTime Tfrmvyxmainform::now() const {
  const plat::DateParts p = plat::decodeDateTime(platform_.system().now());
  return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second));
}

// ---- storing a scan text ------------------------------------------------------

bool Tfrmvyxmainform::storeScanText(const ScanText& text, const auditstore::Workstation& computer, TextLog& log,
                                    const std::function<void()>& created, const QString& source) {
  auditstore::AuditCallbacks callbacks;
  callbacks.created = [&](int) {
    if (created) created();
    if (importHook_) importHook_(computer.machineName);
  };
  const auditstore::AuditResult result =
      auditstore::storeAudit(dm_.QZIBTrans(), text, computer, dm_.settings().AuditTime, log, source.toStdString(),
                             callbacks);
  if (result.outcome != auditstore::Outcome::Stored) return false;
  CurrentComputerID = result.computerId;
  return true;
}

bool Tfrmvyxmainform::ensureDatabase() {
  try {
    dm_.ConnectDatabase();
    return true;
  } catch (const std::exception& e) {
    dialogs_.showError("Error", e.what());
    return false;
  }
}

void Tfrmvyxmainform::JvXPButton1Click() {
  // Before the scan's long work: without the database it would be lost.
  if (!ensureDatabase()) return;
  HourGlass busy;
  try {
    const ScanText list = scanTextSource_
                              ? scanTextSource_()
                              : localscan::collectLocalScanText(ctx_, qvcomputer_,
                                                                [this](int p) { setProgress(pbScan, p); });
    dm_.settings().AuditTime = now();
    MemoLog log(mmAuditLog);
    const QString name = localscan::machineLine(list, 1);
    if (name.isEmpty()) {
      AddLogLine(QString::fromLatin1(kBlankComputer), log);
    } else {
      const QString ip = QString::fromStdString(ReadIPAddress(platform_, ""));
      const QString user = QString::fromStdString(ReadLocalUserName(platform_)).left(100);
      const QString group = workgroupSource_ ? localscan::workgroupField(workgroupSource_()) : QString();
      bool created = false;
      const bool stored = storeScanText(list, {group, name, ip, user}, log, [&] {
        created = true;
        setProgress(pbScan, 80);
        AddLogLine("Start to extract audit details of " + name + ", please wait...", log);
      });
      if (!created) setProgress(pbScan, 80);
      if (stored) AddLogLine("Extract " + name + " audit details completed", log);
    }
    setProgress(pbScan, 100);
  } catch (const std::exception& e) {
    dialogs_.showError("Error", e.what());
  }
}

// ---- the import page ---------------------------------------------------------

QString Tfrmvyxmainform::importFolder() const { return JvDirectoryListBox1->text(); }

void Tfrmvyxmainform::setImportFolder(const QString& folder) {
  JvDirectoryListBox1->setText(folder);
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
  QDir dir(folder);
  const QFileInfoList files =
      // Unreadable files are listed too: the import reports them.
      dir.entryInfoList({QStringLiteral("*.vyx")}, QDir::Files | QDir::Hidden,
                        QDir::Name | QDir::IgnoreCase);
  for (const QFileInfo& f : files) {
    auto* item = new QListWidgetItem(f.fileName(), fbVyx);
    item->setData(Qt::UserRole, f.absoluteFilePath());
    item->setToolTip(f.absoluteFilePath());
  }
}

void Tfrmvyxmainform::btnBrowseClick() {
  const QString folder = chooser_.chooseFolder(this, importFolder());
  if (!folder.isEmpty()) setImportFolder(folder);
}

void Tfrmvyxmainform::importClick() {
  if (fbVyx->count() == 0) {
    dialogs_.showError("Error", "No audited results found, select correct path and try again!");
    return;
  }
  if (!ensureDatabase()) return;
  int count = 0;
  setProgress(pbimport, 0);
  pbBatch->setRange(0, fbVyx->count());
  pbBatch->show();
  const int shownBefore = logMemoLines(mmimportlog);
  HourGlass busy;
  MemoLog log(mmimportlog);
  try {
    dm_.settings().AuditTime = now();
    AddLogLine(QStringLiteral("Start importing audited results..."), log);
    for (int i = 0; i < fbVyx->count(); ++i) {
      // The program is ending: the files stored so far are committed whole.
      if (endPending_ && endPending_()) {
        AddLogLine(QStringLiteral("The import stops, the tracker is closing: %1 of %2 files were not read.")
                       .arg(fbVyx->count() - i)
                       .arg(fbVyx->count()),
                   log);
        break;
      }
      setProgress(pbBatch, i + 1);
      setProgress(pbimport, 0);
      const QString path = fbVyx->item(i)->data(Qt::UserRole).toString();
      const QString fileName = fbVyx->item(i)->text();
      const ScanText text = localscan::loadScanFile(path);
      if (!localscan::HasScanText(fileName, text)) {
        // Nothing to import: the file is done all the same.
        setProgress(pbimport, 100);
        continue;
      }
      const QString name = localscan::machineLine(text, 1);
      if (!localscan::HasMachineSection(text)) {
        AddLogLine(QString::fromStdString(scanimport::problemLine(fileName.toStdString(), kNotAScanFile)), log);
      } else if (name.isEmpty()) {
        AddLogLine(QString::fromStdString(scanimport::problemLine(fileName.toStdString(), kBlankComputer)), log);
      } else if (storeScanText(text, {QString(), name, QString(), localscan::machineLine(text, 2)}, log,
                               [this] { setProgress(pbimport, 50); }, fileName)) {
        AddLogLine("Importing audited results of  " + name + " ...ok!", log);
        ++count;
      }
      setProgress(pbimport, 100);
    }
    AddLogLine(QStringLiteral("%1 audited results imported successfully.").arg(count), log);
  } catch (const DbError& e) {
    // The database failed: the next files would fail the same way. The
    // count tells how many were committed.
    dialogs_.showError("Error", e.what());
    AddLogLine(QStringLiteral("%1 audited results imported successfully.").arg(count), log);
  } catch (const std::exception& e) {
    dialogs_.showError("Error", e.what());
  }
  // The log keeps its last lines only; say what scrolled out of it (the
  // note itself pushes out one more).
  const int dropped = shownBefore + log.linesAdded() - logMemoLines(mmimportlog);
  if (dropped > 0)
    AddLogLine(QStringLiteral("%1 earlier lines of the log are no longer shown.").arg(dropped + 1), log);
}

// ---- report menu ---------------------------------------------------------------

void Tfrmvyxmainform::PrintComputerProperties1Click() {
  printComputerProperties(dm_, this, edCompName->text(), SelectedComputerID, reports_);
}

void Tfrmvyxmainform::PrintSoftwareLicenseDiscrepancyReport1Click() {
  printSoftwareLicenseDiscrepancyReport(dm_, this, edCompName->text(), reports_);
}

void Tfrmvyxmainform::ComputerSummaryListing1Click() {
  printComputerSummaryListing(dm_, this, edCompName->text(), reports_);
}

void Tfrmvyxmainform::PrintOSSummaryListing1Click() {
  printOSSummaryListing(dm_, this, edCompName->text(), reports_);
}
