/*
 * Builds and runs the tracker's fixed-size main window: a navigation pane with a picture, a
 * header, five wizard pages in a stack and a Next/Finish/Cancel bar. The constructor lays out the
 * widgets and draws the pictures, then reads the stored settings, connects the database and fills
 * the welcome lists, in that order, because each later step writes into widgets made by an earlier
 * one. The radio buttons on the welcome page decide which page Next opens. The scan page and the
 * import page both store scan text through storeScanText after ensureDatabase succeeds. While the
 * database waits on another tracker it calls waitedFor, which can throw a cancelled error that
 * unwinds the work. A close asked for during that wait is held until the wait ends. Closing saves
 * the computer-name setting and disconnects the database.
 */
#include "tracker/frmvyxmain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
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
#include "platform/common/text.h"
#include "platform/memory_source.h"
#include "platform/registry.h"
#include "platform/system_source.h"
#include "tracker/computer_views.h"
#include "tracker/core/audit_store.h"
#include "tracker/core/globini.h"
#include "tracker/core/local_scan.h"
#include "tracker/core/qzmeldm.h"
#include "tracker/core/saved_files.h"
#include "tracker/core/scan_import.h"
#include "tracker/globini_widgets.h"
#include "tracker/language/vellanguage.h"
#include "tracker/qzmeldm_widgets.h"
#include "tracker/reports/qrcompossumm.h"
#include "tracker/reports/qrcompprop.h"
#include "tracker/reports/qrcompsumm.h"
#include "tracker/reports/qrsoftlic.h"
#include "tracker/window_pictures.h"
#include "tracker/wait_box.h"
#include "tracker/wizard_pages.h"
#include "tracker/xp_bar.h"

namespace {

// Logged when the first machine line of a local scan or of an imported file is empty; nothing is
// stored in that case.
constexpr const char* kBlankComputer = "Blank computer is not allowed.";
// Logged for an imported file whose text has no machine section.
constexpr const char* kNotAScanFile = "This file is not a scan file; nothing of it is imported.";

// Keeps the text before the first CR or LF. For example, "a\r\nb" gives "a", and a string without
// a line break comes back whole. This keeps each version entry to one list line.
QString firstLine(const QString& s) {
  const qsizetype cut = s.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
  return cut < 0 ? s : s.left(cut);
}

// A sunken line between two parts of the window.
QFrame* separator(QWidget* parent, const QString& name, QFrame::Shape shape) {
  auto* line = new QFrame(parent);
  line->setObjectName(name);
  line->setFrameShape(shape);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

// Copies the label's own font and changes only its weight, so the family and size stay as
// inherited.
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
  // Returns an empty string when the dialog is cancelled; btnBrowseClick relies on that to keep
  // the current folder.
  return QFileDialog::getExistingDirectory(parent, QStringLiteral("Audited Results Location"), start);
}

#ifndef QZ_VERSION
#define QZ_VERSION "1.0.0.0"
#endif

VersionDetails programVersionDetails() {
  return {QStringLiteral("Quarvane Ziva"), QStringLiteral(QZ_VERSION),
          QStringLiteral("Copyright (C) Quarvane"), QString::fromLatin1(kApplicationTitle)};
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
      waits_(services.waits),
      version_(std::move(version)),
      ctx_{platform, services.collectorBoxes, state},
      identity_(SystemInfoStartup(platform)),
      endPending_(services.endPending) {
  // JvXPButton1Click asks this source for the group only when it is set; without it the stored
  // group field is empty.
  workgroupSource_ = [] { return localscan::LocalWorkgroup(); };
  // Sends the database's waits on another tracker to waitedFor. The destructor clears this, so dm_
  // never calls into a destroyed window.
  dm_.waiting = [this](const QString& what, int seconds) { waitedFor(what, seconds); };
  // Made before buildLayout because addPropertiesPage wraps this widget in the properties page.
  views_ = new ComputerViewsPage(dmWidgets_, services.confirm);
  views_->setObjectName(QStringLiteral("propertiesPage"));
  // Keeps SelectedComputerID in step with the view, so the computer-properties report prints the
  // computer picked last.
  connect(views_, &ComputerViewsPage::selectedComputerChanged, this,
          [this](const QString& id) { SelectedComputerID = id; });
  // Must come first: setPictures, readFormStorage and FormCreate write into widgets that
  // buildLayout creates, such as jvMainPanelPicture, properties_ and settings_->edCompName.
  buildLayout();
  // The pictures as designed; loadBitmaps may replace them.
  setPictures(drawnPictures());
  // Reads the program folder from dm_'s settings before FormCreate connects the database.
  readFormStorage();
  FormCreate();
  // Also sets which wizard button shows and gives the welcome page's checked radio button the
  // focus.
  setActivePage(kWelcome);
}

Tfrmvyxmainform::~Tfrmvyxmainform() {
  // Cleared first, so a wait that the database reports from here on no longer reaches this window.
  dm_.waiting = nullptr;
  // The children go after this window has stopped being one: what they
  // signal on the way (the folder box's edit ends as it loses the focus)
  // must not reach its handlers.
  for (QObject* child : findChildren<QObject*>()) QObject::disconnect(child, nullptr, this, nullptr);
}

// The file name is appended directly, so the folder returned here must already end with a
// separator.
QString Tfrmvyxmainform::formStorageFile(const QString& programFolder) {
  return defaultDatabaseFolder(programFolder) + QStringLiteral("quarvane.ini");
}

void Tfrmvyxmainform::buildLayout() {
  setObjectName(QStringLiteral("frmvyxmainform"));
  useKeyboardAids();
  setWindowTitle(QString::fromLatin1(kApplicationTitle));
  // The fixed size holds the 217-pixel navigation pane, the 65-pixel header and the 42-pixel
  // button bar around the page stack.
  setFixedSize(766, 509);

  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  // Built in the order of the Tab stops.
  outer->addWidget(buildNavigationPane());
  outer->addWidget(separator(this, QStringLiteral("jvSplit"), QFrame::VLine));

  auto* right = new QWidget(this);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->setSpacing(0);
  // Stretch 1 gives the right side all the width left beside the fixed-width navigation pane.
  outer->addWidget(right, 1);
  rightLayout->addWidget(buildHeader(right));
  qvlitewizard_ = new QStackedWidget(right);
  qvlitewizard_->setObjectName(QStringLiteral("qvlitewizard"));
  // Must follow the creation of qvlitewizard_, because each page is added to it.
  addPages();
  rightLayout->addWidget(qvlitewizard_, 1);
  buildButtonBar(right, rightLayout);

  // The size is already fixed, so rect() is final and the window's centre lands on the centre of
  // the screen's free area. With no primary screen the window stays where it was placed.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

// The navigation pane with its one page, "Home", and the picture.
QWidget* Tfrmvyxmainform::buildNavigationPane() {
  auto* JvNav = new QFrame(this);
  JvNav->setObjectName(QStringLiteral("JvNav"));
  JvNav->setFixedWidth(217);
  // The ID selector keeps the background on the pane itself, so its children do not inherit it.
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
  // Empty until setPictures fills it. Scaled contents stretch the pixmap to the label's size.
  jvMainPanelPicture = new QLabel(jvMainPanel);
  jvMainPanelPicture->setObjectName(QStringLiteral("jvMainPanelPicture"));
  jvMainPanelPicture->setAlignment(Qt::AlignCenter);
  jvMainPanelPicture->setScaledContents(true);
  panelLayout->addWidget(jvMainPanelPicture);
  navLayout->addWidget(jvMainPanel, 1);
  return JvNav;
}

// The header over the wizard's pages: the program's name and slogan.
QWidget* Tfrmvyxmainform::buildHeader(QWidget* parent) {
  auto* qvlitehdr = new QFrame(parent);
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
  return qvlitehdr;
}

// The wizard's buttons, under a rule of their own, added to `layout`.
void Tfrmvyxmainform::buildButtonBar(QWidget* parent, QBoxLayout* layout) {
  layout->addWidget(separator(parent, QStringLiteral("qvlitewizard_rule"), QFrame::HLine));
  auto* bar = new QFrame(parent);
  bar->setObjectName(QStringLiteral("qvlitewizard_buttons"));
  bar->setFixedHeight(42);
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(8, 6, 8, 6);
  // The stretch goes before the buttons, so they sit at the right end of the bar.
  barLayout->addStretch();
  // Next and Finish are never shown together; updateButtons shows one and makes it the default.
  nextButton_ = new QPushButton(QStringLiteral("&Next >"), bar);
  nextButton_->setObjectName(QStringLiteral("qvlitewizard_next"));
  finishButton_ = new QPushButton(QStringLiteral("&Finish"), bar);
  finishButton_->setObjectName(QStringLiteral("qvlitewizard_finish"));
  cancelButton_ = new QPushButton(QStringLiteral("Cancel"), bar);
  cancelButton_->setObjectName(QStringLiteral("qvlitewizard_cancel"));
  barLayout->addWidget(nextButton_);
  barLayout->addWidget(finishButton_);
  barLayout->addWidget(cancelButton_);
  layout->addWidget(bar);
  // Next goes through wizardNext, so the page advances after qvlitewizardNextButtonClick has
  // prepared it.
  connect(nextButton_, &QPushButton::clicked, this, &Tfrmvyxmainform::wizardNext);
  connect(finishButton_, &QPushButton::clicked, this, &Tfrmvyxmainform::qvlitewizardFinishButtonClick);
  connect(cancelButton_, &QPushButton::clicked, this, &Tfrmvyxmainform::qvlitewizardCancelButtonClick);
}

// The order of these calls sets each page's index in the stack: welcome, scan, properties,
// settings, import. The page constants passed to setActivePage must match it.
void Tfrmvyxmainform::addPages() {
  addWelcomePage();
  addScanPage();
  addPropertiesPage();
  addSettingsPage();
  addImportPage();
}

void Tfrmvyxmainform::addWelcomePage() {
  welcome_ = new WelcomePage;
  qvlitewizard_->addWidget(welcome_);
}

void Tfrmvyxmainform::addScanPage() {
  scan_ = new ScanPage;
  connect(scan_->JvXPButton1, &QToolButton::clicked, this, &Tfrmvyxmainform::JvXPButton1Click);
  qvlitewizard_->addWidget(scan_);
}

void Tfrmvyxmainform::addPropertiesPage() {
  properties_ = new ComputerPropertiesPage(views_);
  connect(properties_->PrintComputerProperties1, &QAction::triggered, this,
          &Tfrmvyxmainform::PrintComputerProperties1Click);
  connect(properties_->PrintSoftwareLicenseDiscrepancyReport1, &QAction::triggered, this,
          &Tfrmvyxmainform::PrintSoftwareLicenseDiscrepancyReport1Click);
  connect(properties_->ComputerSummaryListing1, &QAction::triggered, this,
          &Tfrmvyxmainform::ComputerSummaryListing1Click);
  connect(properties_->PrintOSSummaryListing1, &QAction::triggered, this,
          &Tfrmvyxmainform::PrintOSSummaryListing1Click);
  qvlitewizard_->addWidget(properties_);
}

void Tfrmvyxmainform::addSettingsPage() {
  settings_ = new SettingsPage;
  qvlitewizard_->addWidget(settings_);
}

void Tfrmvyxmainform::addImportPage() {
  import_ = new ImportPage;
  connect(import_->btnBrowse, &QPushButton::clicked, this, &Tfrmvyxmainform::btnBrowseClick);
  // Connected to the window (not the page), whose end disconnects it.
  connect(import_->JvDirectoryListBox1, &QLineEdit::editingFinished, this,
          [this] { setImportFolder(import_->JvDirectoryListBox1->text()); });
  connect(import_->import, &QPushButton::clicked, this, &Tfrmvyxmainform::importClick);
  // Entered with Tab, the first Down picks the first file.
  firstMovePicksCurrentRow(import_->fbVyx);
  qvlitewizard_->addWidget(import_);
}

// ---- creation and closing ---------------------------------------------------

void Tfrmvyxmainform::FormCreate() {
  // An exception from any of these four steps shows one error box and skips loadBitmaps, so the
  // drawn pictures set in the constructor stay. Database failures are caught inside
  // connectShowingUpgrade and do not end this block.
  try {
    showSystemInfo();
    ShowVersionDetails();
    connectShowingUpgrade();
    if (TvelLanguage* lng = dmWidgets_.qzLng()) lng->LoadLanguage(this);
  } catch (const std::exception& e) {
    dialogs_.showError("Error", e.what());
    return;
  }
  loadBitmaps();
}

void Tfrmvyxmainform::showSystemInfo() {
  // Integer division drops the remainder: 3,221,225,472 bytes shows as 3072 MB, and 1,048,575
  // bytes shows as 0 MB.
  const auto mb = [](uint64_t bytes) { return static_cast<qulonglong>(bytes / 1024 / 1024); };
  const QString user = QString::fromStdString(ReadLocalUserName(platform_));
  welcome_->sysinfo->addItem(
      QStringLiteral("%1: %2(%3)")
          .arg(QStringLiteral("Computer"), QString::fromStdString(qvcomputer_.localComputerName()), user));
  QString product;
  {
    // The block limits reg to the reading of the product name.
    plat::Registry reg(platform_);
    // The product name stays empty when the key cannot be opened or the value is missing; the line
    // is still shown.
    if (reg.openKeyReadOnly(WindowsVersionKeyName(identity_)) && reg.valueExists("ProductName"))
      product = QString::fromStdString(reg.readString("ProductName"));
  }
  // A missing version record gives a default-constructed one, so the line is still added.
  const plat::VersionRecord ver = platform_.system().versionRecord().value_or(plat::VersionRecord{});
  welcome_->sysinfo->addItem(QStringLiteral("%1: %2(%3.%4.%5)")
                                 .arg(QStringLiteral("OS"), product)
                                 .arg(ver.major)
                                 .arg(ver.minor)
                                 .arg(ver.build));
  welcome_->sysinfo->addItem(QStringLiteral("%1: %2").arg(
      QStringLiteral("Registered to"), QString::fromStdString(ReadRegisteredCompany(platform_, identity_))));
  const CpuSectionValues cpu = qvcomputer_.cpu();
  welcome_->sysinfo->addItem(QStringLiteral("%1: %2(%3)")
                                 .arg(QStringLiteral("CPU"), QString::fromStdString(cpu.Name).trimmed(),
                                      QString::fromStdString(cpu.Manufacturer)));
  const plat::MemoryStatus mem = platform_.memory().globalMemoryStatus();
  welcome_->sysinfo->addItem(QStringLiteral("%1: %2 MB").arg(QStringLiteral("Total RAM")).arg(mb(mem.totalPhys)));
  welcome_->sysinfo->addItem(QStringLiteral("%1: %2 MB").arg(QStringLiteral("Available RAM")).arg(mb(mem.availPhys)));
}

void Tfrmvyxmainform::connectShowingUpgrade() {
  // A database made by an earlier version is upgraded as it connects,
  // which takes minutes on a large inventory: a progress box shows it.
  std::unique_ptr<QProgressDialog> upgrade;
  // The hourglass and the box both start only at the first progress call, so a connect that needs
  // no upgrade shows neither.
  std::optional<HourGlass> busy;
  // The callback refers to local variables by reference, so it is valid only while ConnectDatabase
  // runs; both paths clear it at the end. On its first call it makes a box with the range 0 to
  // total.
  dm_.upgradeProgress = [&](int done, int total) {
    if (!upgrade) {
      busy.emplace();
      upgrade = std::make_unique<QProgressDialog>(
          QStringLiteral("Updating the inventory database for this version of the tracker..."), QString(), 0, total,
          this);
      upgrade->setWindowTitle(QString::fromLatin1(kApplicationTitle));
      // With zero, the box appears at once instead of after the usual delay.
      upgrade->setMinimumDuration(0);
    }
    upgrade->setValue(done);
    // The connect runs on this thread, so this lets the box paint and update between steps.
    QCoreApplication::processEvents();
  };
  // Without its database the window still gets its texts and pictures,
  // and serves what needs none.
  try {
    dm_.ConnectDatabase();
  } catch (const std::exception& e) {
    // Closes the progress box before any error box appears.
    upgrade.reset();
    showUnlessGivenUp(e);
  }
  dm_.upgradeProgress = nullptr;
}

void Tfrmvyxmainform::ShowVersionDetails() {
  // Without version details the version list stays empty.
  if (!version_) return;
  welcome_->woVer->addItem(QStringLiteral("%1: %2").arg(QStringLiteral("Title"), firstLine(version_->ProductName)));
  welcome_->woVer->addItem(QStringLiteral("%1: %2").arg(QStringLiteral("Version"), firstLine(version_->FileVersion)));
  welcome_->woVer->addItem(
      QStringLiteral("%1: %2").arg(QStringLiteral("Copyright"), firstLine(version_->LegalCopyRight)));
}

// The hourglass covers the reading of the picture files from the program folder.
void Tfrmvyxmainform::loadBitmaps() {
  HourGlass busy;
  WindowPictures pictures{dmWidgets_.ImgInqTree, dmWidgets_.imgTool, dmWidgets_.ImgToolOff,
                          jvMainPanelPicture->pixmap()};
  replaceFromFolder(pictures, dm_.settings().ProgramFolder);
  setPictures(pictures);
}

// Updates the pictures shared through dmWidgets_ as well as this window's. The report icon is set
// last, so it takes the tool picture just assigned.
void Tfrmvyxmainform::setPictures(const WindowPictures& pictures) {
  dmWidgets_.ImgInqTree = pictures.tree;
  dmWidgets_.imgTool = pictures.tool;
  dmWidgets_.ImgToolOff = pictures.toolOff;
  jvMainPanelPicture->setPixmap(pictures.home);
  properties_->setReportIcon(dmWidgets_.imgTool);
}

void Tfrmvyxmainform::readFormStorage() {
  QSettings ini(formStorageFile(dm_.settings().ProgramFolder), QSettings::IniFormat);
  ini.beginGroup(QStringLiteral("quarvane"));
  // A missing key gives an empty name, and a stored one is cut to 200 characters.
  settings_->edCompName->setText(ini.value(QStringLiteral("edCompName.Text")).toString().left(200));
}

// The ini text is made by QSettings in a scratch copy (so the rest of the
// file stays as it was); the file itself is then saved whole.
void Tfrmvyxmainform::writeFormStorage() {
  const QFileInfo file(formStorageFile(dm_.settings().ProgramFolder));
  // Creates the settings folder if needed, so saving can write there on the first run.
  QDir().mkpath(file.absolutePath());
  QTemporaryDir scratch;
  const QString copy = scratch.filePath(file.fileName());
  QByteArray bytes;
  if (scratch.isValid()) {
    // When there is no settings file yet the copy fails, and QSettings starts the scratch file
    // from empty.
    QFile::copy(file.filePath(), copy);
    QSettings ini(copy, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("quarvane"));
    ini.setValue(QStringLiteral("edCompName.Text"), settings_->edCompName->text());
    ini.endGroup();
    // Writes the scratch file now, so status() reports the result of the write.
    ini.sync();
    QFile made(copy);
    if (ini.status() == QSettings::NoError && made.open(QIODevice::ReadOnly)) bytes = made.readAll();
  }
  // Any successful write holds at least the group and the key, so empty bytes mean the scratch
  // copy failed.
  if (bytes.isEmpty())
    throw std::runtime_error("Cannot save the settings file \"" + file.fileName().toStdString() +
                             "\": no scratch copy could be made in " + QDir::tempPath().toStdString() + ".");
  saveFileWhole(file.absoluteFilePath(), bytes, "the settings file");
}

void Tfrmvyxmainform::FormClose() {
  // Guards against a second close, which would save the settings twice and disconnect twice.
  if (closed_) return;
  closed_ = true;
  try {
    writeFormStorage();
  } catch (const std::exception& e) {
    // A failed save is shown, and the database is still disconnected after it.
    dialogs_.showError("Error", e.what());
  }
  dm_.DisconnectDatabase();
}

void Tfrmvyxmainform::keyPressEvent(QKeyEvent* event) {
  // Return or Enter with no modifier on the welcome page presses Next; on other pages the key goes
  // on to the default handling.
  if (activePage() == kWelcome && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      event->modifiers() == Qt::NoModifier) {
    nextButton_->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

void Tfrmvyxmainform::closeEvent(QCloseEvent* event) {
  // While the wait box runs, the close is only noted; waitedFor then gives up the wait and posts
  // the close again.
  if (waitingNow_) {
    closePending_ = true;
    event->ignore();
    return;
  }
  FormClose();
  QWidget::closeEvent(event);
}

// ---- the wizard -----------------------------------------------------------

int Tfrmvyxmainform::activePage() const { return qvlitewizard_->currentIndex(); }

void Tfrmvyxmainform::setActivePage(int index) {
  // Indices outside the stack are ignored, so a step past the last page changes nothing.
  if (index < 0 || index >= kPageCount) return;
  qvlitewizard_->setCurrentIndex(index);
  updateButtons();
  // Focus on the page's first control, never on a button that a typed
  // blank would press.
  QWidget* first = nullptr;
  switch (index) {
    case kWelcome:
      // Focuses the checked radio button; if none is checked, nothing gets the focus.
      for (QRadioButton* rb :
           {welcome_->rbManageCompInfo, welcome_->rbscancomputer, welcome_->rbImport, welcome_->rbViewAR})
        if (rb->isChecked()) first = rb;
      break;
    case kScan: first = scan_->JvXPButton1; break;
    case kProperties: first = properties_->JvNavIconButton1; break;
    case kSettings: first = settings_->edCompName; break;
    case kImport: first = import_->JvDirectoryListBox1; break;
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
    // The page still advances before the exception goes on to the application.
    setActivePage(activePage() + 1);
    throw;
  }
  setActivePage(activePage() + 1);
}

void Tfrmvyxmainform::qvlitewizardNextButtonClick() {
  // Each branch leaves the page just before the one that should open, because wizardNext then
  // steps one further. For example, with scan chosen the welcome page stays and Next opens the
  // scan page added after it; with import chosen the settings page is set and the import page
  // opens.
  if (activePage() != kWelcome) return;
  if (welcome_->rbscancomputer->isChecked()) {
    setProgress(scan_->pbScan, 0);
    scan_->mmAuditLog->clear();
  } else if (welcome_->rbManageCompInfo->isChecked()) {
    setActivePage(kScan);
    // Uses the loaded language's text for the root when a language is present, and the plain text
    // otherwise.
    const QString root = dmWidgets_.qzLng()
                             ? dmWidgets_.qzLng()->ReadLanguageText(QStringLiteral("GENERAL"), QStringLiteral("Work Group"))
                             : QStringLiteral("Work Group");
    views_->enterPage(root);
  } else if (welcome_->rbViewAR->isChecked()) {
    setActivePage(kProperties);
  } else {
    setActivePage(kSettings);
  }
}

void Tfrmvyxmainform::qvlitewizardFinishButtonClick() { setActivePage(kWelcome); }

// Goes through closeEvent, so a close during a database wait is deferred as well.
void Tfrmvyxmainform::qvlitewizardCancelButtonClick() { close(); }

void Tfrmvyxmainform::setProgress(QProgressBar* bar, int position) {
  bar->setValue(position);
  bar->repaint();  // the thread stays busy until the handler ends
}

QDateTime Tfrmvyxmainform::now() const {
  // Built from the platform's clock to the second, so the platform source decides the stored audit
  // time.
  const plat::DateParts p = plat::decodeDateTime(platform_.system().now());
  return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second));
}

// ---- storing a scan text ------------------------------------------------------

bool Tfrmvyxmainform::storeScanText(const ScanText& text, const auditstore::Workstation& computer, TextLog& log,
                                    const std::function<void()>& created, const QString& source) {
  // The created callback ignores the new record's ID. It runs the caller's step first, then the
  // import hook with the machine name.
  auditstore::AuditCallbacks callbacks;
  callbacks.created = [&](int) {
    if (created) created();
    if (importHook_) importHook_(computer.machineName);
  };
  const auditstore::AuditResult result =
      auditstore::storeAudit(dm_.QZIBTrans(), text, computer, dm_.settings().AuditTime, log, source.toStdString(),
                             callbacks);
  // Any outcome other than Stored returns false and leaves CurrentComputerID unchanged.
  if (result.outcome != auditstore::Outcome::Stored) return false;
  CurrentComputerID = result.computerId;
  return true;
}

bool Tfrmvyxmainform::ensureDatabase() {
  try {
    // Called before each scan or import. On failure the work is skipped and the caller returns.
    dm_.ConnectDatabase();
    return true;
  } catch (const std::exception& e) {
    showUnlessGivenUp(e);
    return false;
  }
}

void Tfrmvyxmainform::showUnlessGivenUp(const std::exception& e) {
  // Only a DbError that reports cancelled() stays silent; every other exception is shown in an
  // error box.
  const auto* db = dynamic_cast<const DbError*>(&e);
  if (!db || !db->cancelled()) dialogs_.showError("Error", e.what());
}

// True when a close was asked for during a wait, or when endPending_ is set and reports that the
// program is ending.
bool Tfrmvyxmainform::ending() const { return closePending_ || (endPending_ && endPending_()); }

void Tfrmvyxmainform::waitedFor(const QString& what, int seconds) {
  // Throwing unwinds out of the database call that is waiting. A close noted during the wait is
  // reset and posted to run later, after waitingNow_ is false again, so closeEvent then lets it
  // through.
  const auto stop = [this](const char* why) {
    if (closePending_) {
      closePending_ = false;
      QTimer::singleShot(0, this, &QWidget::close);
    }
    throw DbError::waitGivenUp(why);
  };
  if (ending()) stop("The tracker is closing: it stopped waiting for another tracker.");
  // Marks the wait box as open, so closeEvent defers a close until the box returns.
  waitingNow_ = true;
  const bool goOn = waits_.waiting(
      this, QStringLiteral("%1...\n\nThis tracker waits until it is done (%2 s so far).").arg(what).arg(seconds));
  waitingNow_ = false;
  if (ending()) stop("The tracker is closing: it stopped waiting for another tracker.");
  // The user chose not to go on waiting.
  if (!goOn) stop("The wait for another tracker was given up.");
}

void Tfrmvyxmainform::JvXPButton1Click() {
  // Before the scan's long work: without the database it would be lost.
  if (!ensureDatabase()) return;
  HourGlass busy;
  try {
    // When set, scanTextSource_ replaces the local collection; otherwise the collection moves the
    // bar as it goes.
    const ScanText list = scanTextSource_ ? scanTextSource_()
                                          : localscan::collectLocalScanText(
                                                ctx_, qvcomputer_, [this](int p) { setProgress(scan_->pbScan, p); });
    // The audit time is taken after the collection ends, so every record stored from this scan
    // shares it.
    dm_.settings().AuditTime = now();
    MemoLog log(scan_->mmAuditLog);
    const QString name = localscan::machineLine(list, 1);
    if (name.isEmpty()) {
      AddLogLine(QString::fromLatin1(kBlankComputer), log);
    } else {
      const QString ip = QString::fromStdString(ReadIPAddress(platform_, ""));
      const QString user = QString::fromStdString(plat::cutChars(ReadLocalUserName(platform_), 100));
      // Without a workgroup source the group field is stored empty.
      const QString group = workgroupSource_ ? localscan::workgroupField(workgroupSource_()) : QString();
      bool created = false;
      const bool stored = storeScanText(list, {group, name, ip, user}, log, [&] {
        created = true;
        setProgress(scan_->pbScan, 80);
        AddLogLine("Start to extract audit details of " + name + ", please wait...", log);
      });
      // When no record was created, the bar still reaches 80 before the final 100.
      if (!created) setProgress(scan_->pbScan, 80);
      if (stored) AddLogLine("Extract " + name + " audit details completed", log);
    }
    setProgress(scan_->pbScan, 100);
  } catch (const std::exception& e) {
    showUnlessGivenUp(e);
  }
}

// ---- the import page ---------------------------------------------------------

QString Tfrmvyxmainform::importFolder() const { return import_->JvDirectoryListBox1->text(); }

void Tfrmvyxmainform::setImportFolder(const QString& folder) { import_->setFolder(folder); }

void Tfrmvyxmainform::btnBrowseClick() {
  const QString folder = chooser_.chooseFolder(this, importFolder());
  // An empty result means the dialog was cancelled, and the folder stays as it was.
  if (!folder.isEmpty()) setImportFolder(folder);
}

void Tfrmvyxmainform::importClick() {
  if (import_->fbVyx->count() == 0) {
    dialogs_.showError("Error", "No audited results found, select correct path and try again!");
    return;
  }
  if (!ensureDatabase()) return;
  int count = 0;
  setProgress(import_->pbimport, 0);
  // Step i+1 of this range fills the batch bar when the last file starts.
  import_->pbBatch->setRange(0, import_->fbVyx->count());
  import_->pbBatch->show();
  // The log's line count before this run is kept, to find out later how many lines scrolled out.
  const int shownBefore = logMemoLines(import_->mmimportlog);
  HourGlass busy;
  MemoLog log(import_->mmimportlog);
  try {
    dm_.settings().AuditTime = now();
    AddLogLine(QStringLiteral("Start importing audited results..."), log);
    for (int i = 0; i < import_->fbVyx->count(); ++i) {
      // The program is ending: the files stored so far are committed whole.
      if (endPending_ && endPending_()) {
        AddLogLine(QStringLiteral("The import stops, the tracker is closing: %1 of %2 files were not read.")
                       .arg(import_->fbVyx->count() - i)
                       .arg(import_->fbVyx->count()),
                   log);
        break;
      }
      // The batch bar counts files started, while pbimport tracks the current file.
      setProgress(import_->pbBatch, i + 1);
      if (importFile(i, log)) ++count;
      // Also a file with nothing to import is done.
      setProgress(import_->pbimport, 100);
    }
    AddLogLine(QStringLiteral("%1 audited results imported successfully.").arg(count), log);
  } catch (const DbError& e) {
    // The database failed: the next files would fail the same way. The
    // count tells how many were committed. A wait on another tracker that
    // was given up (or the program ends) stops the import without a box.
    if (e.cancelled())
      AddLogLine(QStringLiteral("The import stops, %1: %2 of %3 files were not stored.")
                     .arg(ending() ? QStringLiteral("the tracker is closing")
                                   : QStringLiteral("the wait for another tracker was given up"))
                     .arg(import_->fbVyx->count() - count)
                     .arg(import_->fbVyx->count()),
                 log);
    else
      dialogs_.showError("Error", e.what());
    // After a database failure or a given-up wait, the count still reports the files committed
    // before it.
    AddLogLine(QStringLiteral("%1 audited results imported successfully.").arg(count), log);
  } catch (const std::exception& e) {
    dialogs_.showError("Error", e.what());
  }
  // The log keeps its last lines only; say what scrolled out of it (the
  // note itself pushes out one more).
  const int dropped = shownBefore + log.linesAdded() - logMemoLines(import_->mmimportlog);
  if (dropped > 0)
    AddLogLine(QStringLiteral("%1 earlier lines of the log are no longer shown.").arg(dropped + 1), log);
}

bool Tfrmvyxmainform::importFile(int index, TextLog& log) {
  // Each file starts its own bar at 0; a stored file moves it to 50, and the loop sets 100 after
  // the file.
  setProgress(import_->pbimport, 0);
  // The item's text is only the file name; the full path is kept in UserRole.
  const QString path = import_->fbVyx->item(index)->data(Qt::UserRole).toString();
  const QString fileName = import_->fbVyx->item(index)->text();
  const ScanText text = localscan::loadScanFile(path);
  // A file without scan text is skipped without a log line here and does not count.
  if (!localscan::HasScanText(fileName, text)) return false;
  const QString name = localscan::machineLine(text, 1);
  if (!localscan::HasMachineSection(text)) {
    AddLogLine(QString::fromStdString(scanimport::problemLine(fileName.toStdString(), kNotAScanFile)), log);
    return false;
  }
  if (name.isEmpty()) {
    AddLogLine(QString::fromStdString(scanimport::problemLine(fileName.toStdString(), kBlankComputer)), log);
    return false;
  }
  if (!storeScanText(
          text, {QString(), name, QString(), localscan::machineLine(text, 2)}, log,
          [this] { setProgress(import_->pbimport, 50); }, fileName))
    return false;
  AddLogLine("Importing audited results of  " + name + " ...ok!", log);
  return true;
}

// ---- report menu ---------------------------------------------------------------

void Tfrmvyxmainform::PrintComputerProperties1Click() {
  // Prints for the computer last selected in the views, under the name typed on the settings page.
  printComputerProperties(dm_, this, settings_->edCompName->text(), SelectedComputerID, reports_);
}

void Tfrmvyxmainform::PrintSoftwareLicenseDiscrepancyReport1Click() {
  // Like the other report items, this passes the name typed on the settings page to the report.
  printSoftwareLicenseDiscrepancyReport(dm_, this, settings_->edCompName->text(), reports_);
}

void Tfrmvyxmainform::ComputerSummaryListing1Click() {
  printComputerSummaryListing(dm_, this, settings_->edCompName->text(), reports_);
}

void Tfrmvyxmainform::PrintOSSummaryListing1Click() {
  printOSSummaryListing(dm_, this, settings_->edCompName->text(), reports_);
}
