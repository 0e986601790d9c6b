// The tracker's main window offscreen on a fresh database: the wizard's
// pages and buttons, the kept company name, the local scan of a fixture
// computer, and the import of a folder of scan files.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QKeySequence>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <tuple>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include "gui/memo_log.h"
#include "platform/common/text.h"
#include "support/case_names.h"
#include "tests/gui/focus_arrivals.h"
#include "tests/tracker/core/db_fixture.h"
#include "tests/tracker/core/other_tracker.h"
#include "tests/tracker/private_server.h"
#include "tests/tracker/qrtest_util.h"
#include "tests/tracker/row_fit.h"
#include "tests/tracker/scan_files.h"
#include "tests/tracker/tab_stops.h"
#include "tracker/computer_views.h"
#include <QTest>

#include "tracker/core/qzmeldm_schema.h"
#include "tracker/frmvyxmain.h"
#include "tracker/globini_widgets.h"
#include "tracker/ibxtrees.h"
#include "tracker/qzmeldm_widgets.h"
#include "tracker/wait_box.h"
#include "tracker/wizard_pages.h"
#include "tracker/xp_bar.h"

#include <nlohmann/json.hpp>

#include "platform/fixture/fixture_platform.h"
#include "platform/platform.h"
#include "support/full_disk.h"
#include "support/test_computer.h"


namespace {

struct RecordingConfirm : ConfirmBox {
  bool confirm(QWidget*, const QString&, const QString&) override { return false; }
};

// The wait box's texts; it gives up at the call `giveUpAt` (0: never) and
// runs `onWait` at each.
struct RecordingWaitBox : WaitBox {
  QStringList texts;
  int giveUpAt = 0;
  std::function<void()> onWait;
  bool waiting(QWidget*, const QString& text) override {
    texts << text;
    if (onWait) onWait();
    return giveUpAt == 0 || texts.size() < giveUpAt;
  }
};

struct RecordingChooser : FolderChooser {
  QString answer;
  int asked = 0;
  QString chooseFolder(QWidget*, const QString&) override {
    ++asked;
    return answer;
  }
};

nlohmann::ordered_json goldenComputer() {
  auto json = testsupport::loadMergedFixture(testsupport::fixturePath("golden"));
  testsupport::deepMerge(json, nlohmann::ordered_json::parse(R"({
    "identity": {"userName": "ada", "addresses": {"GOLDPC01": ["192.0.2.7"]}},
    "memory": {"status": {"totalPhys": 536870912, "availPhys": 1048575}}
  })"));
  return json;
}

// The processor's brand string (CPUID leaves 0x80000002 to 0x80000004).
nlohmann::ordered_json brandLeaves(std::string brand) {
  brand.resize(48, '\0');
  nlohmann::ordered_json leaves;
  for (int leaf = 0; leaf < 3; ++leaf) {
    nlohmann::ordered_json regs = nlohmann::ordered_json::array();
    for (int r = 0; r < 4; ++r) {
      uint32_t v = 0;
      for (int b = 3; b >= 0; --b) v = (v << 8) | static_cast<unsigned char>(brand[leaf * 16 + r * 4 + b]);
      char hex[11];
      std::snprintf(hex, sizeof hex, "0x%08X", v);
      regs.push_back(hex);
    }
    char key[11];
    std::snprintf(key, sizeof key, "0x%08X", 0x80000002 + leaf);
    leaves[key] = regs;
  }
  return {{"processor", {{"leaves", leaves}}}};
}

using qztest::goldenScanFile;
using qztest::scanFileFor;

// The golden scan file of `machine` with `programs` more programs, and
// `extra` (a program name) among them when given.
std::string scanFileWithPrograms(const std::string& machine, int programs, const std::string& extra = {}) {
  ScanText t = scantext::fromFileBytes(scanFileFor(machine));
  auto end = std::find(t.begin(), t.end(), "</SOFTWARE>");
  std::vector<std::string> more;
  for (int i = 0; i < programs; ++i) {
    more.push_back("=Program " + std::to_string(i));
    if (!extra.empty() && i == programs / 2) more.back() = "=" + extra;
    for (int k = 1; k < 9; ++k) more.push_back("=value " + std::to_string(k) + " of program " + std::to_string(i));
  }
  t.insert(end, more.begin(), more.end());
  return scantext::toFileBytes(t);
}

using qztest::HangGuard;

void writeFile(const QString& path, const std::string& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

QStringList lines(QPlainTextEdit* memo) { return memo->toPlainText().split('\n', Qt::SkipEmptyParts); }

class MainWindowTest : public qztest::DbTest {
 protected:
  void SetUp() override {
    qztest::DbTest::SetUp();
    if (HasFatalFailure()) return;
    dmWidgets_ = std::make_unique<TdmWidgets>(*dm_);
    pc_ = std::make_unique<testsupport::TestComputer>(goldenComputer());
    qvcomputer_ = std::make_unique<PlatformComputerInfo>(*pc_->platform);
    window_ = makeWindow();
  }
  void TearDown() override {
    window_.reset();
    dmWidgets_.reset();
    qztest::DbTest::TearDown();
  }
  std::unique_ptr<Tfrmvyxmainform> makeWindow(std::optional<VersionDetails> version = VersionDetails{
                                                  "Quarvane Ziva", "2.3.0.1", "(C) Q", "Tracker"}) {
    auto w = std::make_unique<Tfrmvyxmainform>(
        *dmWidgets_, *pc_->platform, pc_->state, *qvcomputer_,
        MainWindowServices{collectorBoxes_, dialogs_, chooser_, confirm_, reports_, waits_}, version);
    w->setWorkgroupSource([] { return QStringLiteral("LAB"); });
    return w;
  }
  QVariant value(const QString& sql, const QVariantList& args = {}) {
    QSqlQuery q(dm_->QZIBDB());
    q.prepare(sql);
    for (const QVariant& a : args) q.addBindValue(a);
    if (!q.exec() || !q.next()) return {};
    return q.value(0);
  }
  int computerId(const QString& name) {
    const QVariant v = value("select id from qzcom000 where machinename = ?", {name});
    return v.isValid() ? v.toInt() : 0;
  }
  int total(const QString& table) { return dm_->SelectInteger("select count(*) from " + table); }
  // The user SPCREATENEWWS filed the computer under.
  QString userOf(const QString& machine) {
    return value("select u.username from qzcom000 c join qzsys050 u on u.userid = c.userid where c.machinename = ?",
                 {machine})
        .toString();
  }
  void next() { window_->nextButton()->click(); }

  std::unique_ptr<TdmWidgets> dmWidgets_;
  std::unique_ptr<testsupport::TestComputer> pc_;  // the fixture computer the window scans
  std::unique_ptr<PlatformComputerInfo> qvcomputer_;
  testsupport::RecordingErrors collectorBoxes_;
  testsupport::RecordingErrors dialogs_;
  RecordingChooser chooser_;
  RecordingConfirm confirm_;
  qrtest::RecordingUi reports_;
  RecordingWaitBox waits_;
  std::unique_ptr<Tfrmvyxmainform> window_;
};

// ---- creation and the wizard ---------------------------------------------------

TEST_F(MainWindowTest, CreationShowsTheComputerAndTheVersionAndConnects) {
  // A brand string with blanks around it, as many processors give one.
  window_.reset();
  auto json = goldenComputer();
  testsupport::deepMerge(json, brandLeaves("   Intel(R) Xeon(R) CPU E5-2680  "));
  testsupport::deepMerge(json, nlohmann::ordered_json::parse(R"({"registry": {"HKLM": {
    "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion": {"values": {
      "ProductName": "Windows 7 Professional", "RegisteredOrganization": "Gold Works"}}}}})"));
  pc_ = std::make_unique<testsupport::TestComputer>(json);
  qvcomputer_ = std::make_unique<PlatformComputerInfo>(*pc_->platform);
  window_ = makeWindow();
  const QStringList info = window_->welcomePage()->sysinfo->items();
  ASSERT_EQ(info.size(), 6);
  EXPECT_EQ(info[0], "Computer: GOLDPC01(ada)");
  EXPECT_EQ(info[1], "OS: Windows 7 Professional(6.1.7601)");
  EXPECT_EQ(info[2], "Registered to: Gold Works");
  EXPECT_EQ(info[3], "CPU: Intel(R) Xeon(R) CPU E5-2680(Intel)");
  EXPECT_EQ(info[4], "Total RAM: 512 MB");
  EXPECT_EQ(info[5], "Available RAM: 0 MB");  // 1,048,575 bytes
  EXPECT_EQ(window_->welcomePage()->woVer->items(),
            QStringList({"Title: Quarvane Ziva", "Version: 2.3.0.1", "Copyright: (C) Q"}));
  EXPECT_TRUE(dm_->connected());
  EXPECT_TRUE(dialogs_.boxes.empty());
  // The report button's picture is the tool list's image 24.
  EXPECT_GT(dmWidgets_->imgTool.size(), 24);
}

TEST_F(MainWindowTest, LanguageFilesOfTheProgramFolderReplaceTextsAndTheTreeRoot) {
  ASSERT_TRUE(QDir().mkpath(g_.ProgramFolder + "language"));
  writeFile(g_.ProgramFolder + "language/english.lng", "[caption]\r\nrbImport=Ergebnisse importieren\r\n");
  writeFile(g_.ProgramFolder + "language/englishGENERAL.slg", "[GENERAL]\r\nWork Group=Arbeitsgruppe\r\n");
  window_.reset();
  window_ = makeWindow();
  EXPECT_EQ(window_->welcomePage()->rbImport->text(), "Ergebnisse importieren");
  EXPECT_EQ(window_->welcomePage()->rbViewAR->text(), "S&ystem Settings");
  next();
  ASSERT_EQ(window_->activePage(), Tfrmvyxmainform::kProperties);
  EXPECT_EQ(window_->viewsPage()->dgsTV->topLevelItem(0)->text(0), "Arbeitsgruppe");
}

TEST_F(MainWindowTest, VersionDetailsShowFirstLinesOrNothing) {
  window_.reset();
  auto w = makeWindow(VersionDetails{"Quarvane\r\nZiva", "1.0\n2", "C\rD", ""});
  EXPECT_EQ(w->welcomePage()->woVer->items(), QStringList({"Title: Quarvane", "Version: 1.0", "Copyright: C"}));
  w.reset();
  w = makeWindow(std::nullopt);
  EXPECT_TRUE(w->welcomePage()->woVer->items().isEmpty());
}

TEST_F(MainWindowTest, NextOpensThePageOfTheChoiceAndFinishReturns) {
  struct Case {
    QRadioButton* WelcomePage::*choice;
    int page;
  };
  const Case cases[] = {{&WelcomePage::rbManageCompInfo, Tfrmvyxmainform::kProperties},
                        {&WelcomePage::rbscancomputer, Tfrmvyxmainform::kScan},
                        {&WelcomePage::rbViewAR, Tfrmvyxmainform::kSettings},
                        {&WelcomePage::rbImport, Tfrmvyxmainform::kImport}};
  EXPECT_EQ(window_->activePage(), Tfrmvyxmainform::kWelcome);
  EXPECT_TRUE(window_->welcomePage()->rbManageCompInfo->isChecked());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    (window_->welcomePage()->*c.choice)->setChecked(true);
    EXPECT_FALSE(window_->nextButton()->isHidden());
    EXPECT_TRUE(window_->finishButton()->isHidden());
    next();
    EXPECT_EQ(window_->activePage(), c.page);
    EXPECT_TRUE(window_->nextButton()->isHidden());
    EXPECT_FALSE(window_->finishButton()->isHidden());
    EXPECT_FALSE(window_->cancelButton()->isHidden());
    window_->finishButton()->click();
    EXPECT_EQ(window_->activePage(), Tfrmvyxmainform::kWelcome);
  }
}

TEST_F(MainWindowTest, APropertiesPageThatCannotLoadStillOpensThatPage) {
  dm_->DisconnectDatabase();
  EXPECT_ANY_THROW(window_->wizardNext());  // shown by the application's error box
  EXPECT_EQ(window_->activePage(), Tfrmvyxmainform::kProperties);
}

TEST_F(MainWindowTest, ScanChoiceResetsTheScanPageOtherPagesKeepTheirs) {
  window_->scanPage()->pbScan->setValue(70);
  window_->scanPage()->mmAuditLog->appendPlainText("old");
  window_->importPage()->pbimport->setValue(50);
  window_->importPage()->mmimportlog->appendPlainText("old import");
  window_->welcomePage()->rbImport->setChecked(true);
  next();
  EXPECT_EQ(window_->importPage()->pbimport->value(), 50);
  EXPECT_EQ(lines(window_->importPage()->mmimportlog), QStringList{"old import"});
  window_->finishButton()->click();
  window_->welcomePage()->rbscancomputer->setChecked(true);
  next();
  EXPECT_EQ(window_->scanPage()->pbScan->value(), 0);
  EXPECT_TRUE(window_->scanPage()->mmAuditLog->toPlainText().isEmpty());
}

// Nothing is drawn across the button bar: its middle row, left of the
// buttons, is the bar's plain background.
TEST_F(MainWindowTest, NoLineRunsThroughTheButtonBar) {
  window_->show();
  auto* bar = window_->findChild<QFrame*>("qvlitewizard_buttons");
  ASSERT_NE(bar, nullptr);
  const QImage image = bar->grab().toImage();
  const int middle = image.height() / 2;
  const int left = window_->nextButton()->geometry().left();
  ASSERT_GT(left, 20);
  for (int x = 4; x < left - 4; ++x) ASSERT_EQ(image.pixel(x, middle), image.pixel(x, 3)) << "x " << x;
}

// Return presses the default button on the welcome page only: on the
// settings page it must not close the window.
TEST_F(MainWindowTest, ReturnOnTheWelcomePageGoesNext) {
  window_->show();
  window_->welcomePage()->rbViewAR->setChecked(true);
  window_->welcomePage()->rbViewAR->setFocus();
  QTest::keyClick(window_->welcomePage()->rbViewAR, Qt::Key_Return);
  EXPECT_EQ(window_->activePage(), Tfrmvyxmainform::kSettings);
  QTest::keyClick(window_->settingsPage()->edCompName, Qt::Key_Return);
  EXPECT_EQ(window_->activePage(), Tfrmvyxmainform::kSettings);
  EXPECT_TRUE(window_->isVisible());
}

TEST_F(MainWindowTest, SettingsPageFocusesTheNameBoxSoATypedBlankPressesNoButton) {
  window_->show();
  window_->welcomePage()->rbViewAR->setChecked(true);
  next();
  EXPECT_EQ(window_->focusWidget(), window_->settingsPage()->edCompName);
}

TEST_F(MainWindowTest, CancelDisconnectsAndTheCompanyNameComesBack) {
  window_->welcomePage()->rbViewAR->setChecked(true);
  next();
  EXPECT_EQ(window_->settingsPage()->edCompName->maxLength(), 200);
  window_->settingsPage()->edCompName->setText(QString::fromUtf8("Gold Computers, Ré & Co"));
  window_->cancelButton()->click();
  EXPECT_FALSE(dm_->connected());

  const QString ini = Tfrmvyxmainform::formStorageFile(g_.ProgramFolder);
  EXPECT_EQ(ini, g_.ProgramFolder + "quarvane.ini");
  QSettings stored(ini, QSettings::IniFormat);
  EXPECT_EQ(stored.value("quarvane/edCompName.Text").toString(), QString::fromUtf8("Gold Computers, Ré & Co"));

  window_.reset();
  window_ = makeWindow();
  EXPECT_EQ(window_->settingsPage()->edCompName->text(), QString::fromUtf8("Gold Computers, Ré & Co"));
  dm_->ConnectDatabase();
  window_->PrintOSSummaryListing1Click();
  EXPECT_EQ(reports_.previews, 1);
  EXPECT_EQ(g_.ReportCompanyName, QString::fromUtf8("Gold Computers, Ré & Co"));
}

// The company name cannot be stored (a full disk): the box says why, and
// the earlier settings file stays whole.
TEST_F(MainWindowTest, ASettingsFileThatCannotBeSavedIsShownAndKeptWhole) {
  const std::string base = QDir(g_.ProgramFolder).canonicalPath().toStdString() + "/fs";
  testsupport::SmallTmpfs tmpfs(base, 64);
  if (!tmpfs.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here (not root)";
  const std::string folder = base + "/program";
  std::filesystem::create_directory(folder);
  std::ofstream(folder + "/quarvane.ini") << "[quarvane]\nedCompName.Text=Earlier\n";
  ASSERT_TRUE(tmpfs.fillLeaving(base + "/filler", 0));
  const auto before = testsupport::folderContents(folder);
  g_.ProgramFolder = QString::fromStdString(folder + "/");
  window_->settingsPage()->edCompName->setText("Later");
  window_->cancelButton()->click();
  ASSERT_EQ(dialogs_.boxes.size(), 1u);
  EXPECT_EQ(dialogs_.boxes[0].text, "Cannot save the settings file \"quarvane.ini\" in the folder \"" + folder +
                                        "\": No space left on device.");
  EXPECT_EQ(testsupport::folderContents(folder), before);
}

TEST_F(MainWindowTest, ReportMenuPrintsThroughTheReportsWithTheSelectedComputer) {
  QStringList captions;
  for (QAction* a : window_->propertiesPage()->PopupMenu1->actions()) captions << a->text();
  EXPECT_EQ(captions, QStringList({"Print Selected &Computer Properties", "Print Software &License Discrepancy Report",
                                   "Print Computer &Summary Listing", "Print &OS Summary Listing"}));
  // Nothing selected: the report says so.
  window_->propertiesPage()->PrintComputerProperties1->trigger();
  EXPECT_EQ(reports_.previews, 0);
  ASSERT_EQ(reports_.errors.size(), 1u);

  window_->setScanTextSource([] { return goldenScanFile(); });
  window_->JvXPButton1Click();
  window_->SelectedComputerID = QString::number(window_->CurrentComputerID);
  window_->propertiesPage()->PrintComputerProperties1->trigger();
  EXPECT_EQ(reports_.previews, 1);
  for (QAction* a :
       {window_->propertiesPage()->PrintSoftwareLicenseDiscrepancyReport1,
        window_->propertiesPage()->ComputerSummaryListing1, window_->propertiesPage()->PrintOSSummaryListing1})
    a->trigger();
  EXPECT_EQ(reports_.previews, 4) << reports_.errorText();
}

// Each welcome choice and each report item has an accelerator key of its
// own, and the key works: Alt and the letter pick a choice, the letter in
// the open menu runs its report. A translated caption brings its own "&".
TEST_F(MainWindowTest, WelcomeChoicesAndReportItemsHaveAcceleratorsOfTheirOwn) {
  ASSERT_TRUE(QDir().mkpath(g_.ProgramFolder + "language"));
  writeFile(g_.ProgramFolder + "language/english.lng", "[caption]\r\nrbImport=&Ergebnisse importieren\r\n");
  window_.reset();
  window_ = makeWindow();
  window_->show();
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  const auto mnemonics = [](const QStringList& captions) {
    QList<QKeySequence> keys;
    for (const QString& c : captions) {
      keys << QKeySequence::mnemonic(c);
      EXPECT_FALSE(keys.back().isEmpty()) << c.toStdString();
    }
    EXPECT_EQ(QSet<QKeySequence>(keys.begin(), keys.end()).size(), keys.size()) << captions.join(", ").toStdString();
  };
  mnemonics({window_->welcomePage()->rbManageCompInfo->text(), window_->welcomePage()->rbscancomputer->text(),
             window_->welcomePage()->rbImport->text(), window_->welcomePage()->rbViewAR->text(),
             window_->nextButton()->text()});
  QStringList items;
  for (QAction* a : window_->propertiesPage()->PopupMenu1->actions()) items << a->text();
  mnemonics(items);

  const std::pair<QRadioButton*, Qt::Key> choices[] = {{window_->welcomePage()->rbscancomputer, Qt::Key_S},
                                                       {window_->welcomePage()->rbImport, Qt::Key_E},
                                                       {window_->welcomePage()->rbViewAR, Qt::Key_Y},
                                                       {window_->welcomePage()->rbManageCompInfo, Qt::Key_C}};
  for (const auto& [choice, key] : choices) {
    SCOPED_TRACE(choice->objectName().toStdString());
    QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
    for (int i = 0; i < 50 && !choice->isChecked(); ++i) QTest::qWait(10);
    EXPECT_TRUE(choice->isChecked());
    EXPECT_TRUE(choice->hasFocus());
    EXPECT_EQ(window_->activePage(), Tfrmvyxmainform::kWelcome);
  }

  next();
  const std::pair<QAction*, Qt::Key> reports[] = {
      {window_->propertiesPage()->PrintComputerProperties1, Qt::Key_C},
      {window_->propertiesPage()->PrintSoftwareLicenseDiscrepancyReport1, Qt::Key_L},
      {window_->propertiesPage()->ComputerSummaryListing1, Qt::Key_S},
      {window_->propertiesPage()->PrintOSSummaryListing1, Qt::Key_O}};
  for (const auto& [action, key] : reports) {
    SCOPED_TRACE(action->objectName().toStdString());
    QSignalSpy triggered(action, &QAction::triggered);
    window_->propertiesPage()->PopupMenu1->popup(window_->propertiesPage()->JvNavIconButton1->mapToGlobal(
        QPoint(0, window_->propertiesPage()->JvNavIconButton1->height())));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_->propertiesPage()->PopupMenu1));
    QTest::keyClick(window_->propertiesPage()->PopupMenu1, key);
    EXPECT_EQ(triggered.count(), 1);
    EXPECT_FALSE(window_->propertiesPage()->PopupMenu1->isVisible());
  }
}

// The control that has the keyboard, as the user sees the window: Tab and
// the arrow keys go to it.
QWidget* focused() {
  QWidget* w = QApplication::focusWidget();
  EXPECT_NE(w, nullptr);
  return w;
}

// Every Tab stop of every page shows that it has the focus, empty lists and
// the default button included.
TEST_F(MainWindowTest, EveryTabStopShowsItsFocus) {
  window_->show();
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  EXPECT_EQ(qztest::stopsThatShowNoFocus(window_.get()), QStringList()) << "welcome";
  for (QRadioButton* choice : {window_->welcomePage()->rbManageCompInfo, window_->welcomePage()->rbscancomputer,
                               window_->welcomePage()->rbImport, window_->welcomePage()->rbViewAR}) {
    window_->qvlitewizardFinishButtonClick();
    choice->setChecked(true);
    next();
    EXPECT_EQ(qztest::stopsThatShowNoFocus(window_.get()), QStringList()) << choice->objectName().toStdString();
  }
  EXPECT_EQ(window_->viewsPage()->lvComputer->topLevelItemCount(), 0);  // an empty list was among them
}

// Return and keypad Enter press the focused button ("Scan Now", "Import
// Now", Finish) as Space does, on the window's real key events.
TEST_F(MainWindowTest, ReturnAndKeypadEnterPressTheFocusedButton) {
  QTemporaryDir folder;
  writeFile(folder.filePath("pc-a.vyx"), scanFileFor("PC-A"));
  window_->setImportFolder(folder.path());
  window_->setScanTextSource([] { return scantext::fromFileBytes(scanFileFor("PC-B")); });
  ASSERT_TRUE(guitest::showActive(window_.get()));
  const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {{Qt::Key_Return, Qt::NoModifier},
                                                             {Qt::Key_Enter, Qt::KeypadModifier}};
  const auto press = [](QWidget* button, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    for (int i = 0; i < 20 && QApplication::focusWidget() != button; ++i)
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), button);
    QTest::keyClick(button, key, modifiers);
  };
  for (const auto& [key, modifiers] : keys) {
    SCOPED_TRACE(key);
    window_->welcomePage()->rbscancomputer->setChecked(true);
    next();
    press(window_->scanPage()->JvXPButton1, key, modifiers);
    EXPECT_EQ(lines(window_->scanPage()->mmAuditLog).value(0), "Start to extract audit details of PC-B, please wait...");
    press(window_->finishButton(), key, modifiers);
    ASSERT_EQ(window_->activePage(), Tfrmvyxmainform::kWelcome);

    window_->welcomePage()->rbImport->setChecked(true);
    next();
    window_->importPage()->mmimportlog->clear();
    press(window_->importPage()->import, key, modifiers);
    EXPECT_TRUE(lines(window_->importPage()->mmimportlog).contains("1 audited results imported successfully."));
    press(window_->finishButton(), key, modifiers);
    ASSERT_EQ(window_->activePage(), Tfrmvyxmainform::kWelcome);
  }
  EXPECT_TRUE(dialogs_.boxes.empty()) << dialogs_.boxes.front().text;
  EXPECT_EQ(total("qzcom000"), 2);
}

// Whichever way the focus comes (the window's start, an accelerator, Tab, a
// box closing), the control that has it shows it.
TEST_F(MainWindowTest, TheFocusShowsHoweverItArrives) {
  ASSERT_TRUE(guitest::showActive(window_.get()));
  EXPECT_EQ(QApplication::focusWidget(), window_->welcomePage()->rbManageCompInfo);
  EXPECT_EQ(guitest::focusNotShown(), "") << "start";
  const auto alt = [](Qt::Key key) {
    QWidget* before = QApplication::focusWidget();
    QTest::keyClick(before, key, Qt::AltModifier);
    for (int i = 0; i < 50 && QApplication::focusWidget() == before; ++i) QTest::qWait(10);
  };
  alt(Qt::Key_S);
  EXPECT_EQ(QApplication::focusWidget(), window_->welcomePage()->rbscancomputer);
  EXPECT_EQ(guitest::focusNotShown(), "") << "Alt+S";
  alt(Qt::Key_C);
  alt(Qt::Key_N);
  EXPECT_EQ(QApplication::focusWidget(), window_->propertiesPage()->JvNavIconButton1);
  EXPECT_EQ(guitest::focusNotShown(), "") << "Alt+C, Alt+N";
  EXPECT_EQ(guitest::tabStopsNotShown(), std::vector<std::string>()) << "properties page";

  for (QRadioButton* choice : {window_->welcomePage()->rbscancomputer, window_->welcomePage()->rbImport,
                               window_->welcomePage()->rbViewAR}) {
    window_->qvlitewizardFinishButtonClick();
    EXPECT_EQ(guitest::tabStopsNotShown(), std::vector<std::string>()) << "welcome page";
    choice->setChecked(true);
    next();
    EXPECT_EQ(guitest::tabStopsNotShown(), std::vector<std::string>()) << choice->objectName().toStdString();
  }

  // "Import Now" with no scan files: its box closes, the button shows the
  // focus again.
  window_->qvlitewizardFinishButtonClick();
  window_->welcomePage()->rbImport->setChecked(true);
  next();
  window_->setImportFolder(QStringLiteral("/nonexistent"));
  window_->importPage()->import->setFocus();
  QTest::keyClick(window_->importPage()->import, Qt::Key_Space);
  ASSERT_EQ(dialogs_.boxes.size(), 1u);
  ASSERT_TRUE(guitest::aBoxComesAndGoes(window_.get()));
  EXPECT_EQ(QApplication::focusWidget(), window_->importPage()->import);
  EXPECT_EQ(guitest::focusNotShown(), "") << "a box closing";
}

// Entered with Tab, the work-group tree and the computer list each reach
// their first item with the first Down.
TEST_F(MainWindowTest, TheFirstDownAfterTabReachesTheFirstItem) {
  for (const char* name : {"PC-A", "PC-B"}) {
    window_->setScanTextSource([name] { return scantext::fromFileBytes(scanFileFor(name)); });
    window_->JvXPButton1Click();
  }
  window_->show();
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  next();
  ComputerViewsPage* page = window_->viewsPage();
  const auto tabTo = [&](QWidget* target) {
    for (int i = 0; i < 10 && focused() != target; ++i) QTest::keyClick(focused(), Qt::Key_Tab);
    ASSERT_EQ(focused(), target);
  };
  tabTo(page->dgsTV);
  QTest::keyClick(focused(), Qt::Key_Down);
  ASSERT_NE(page->dgsTV->currentItem(), nullptr);
  EXPECT_EQ(page->dgsTV->currentItem()->text(0), "LAB");
  ASSERT_EQ(page->lvComputer->topLevelItemCount(), 2);

  tabTo(page->lvComputer);
  for (const char* computer : {"PC-A|ada", "PC-B|ada"}) {
    QTest::keyClick(focused(), Qt::Key_Down);
    ASSERT_NE(page->lvComputer->currentItem(), nullptr);
    EXPECT_EQ(page->lvComputer->currentItem()->text(0), computer);
    EXPECT_TRUE(page->lvComputer->currentItem()->isSelected());
    EXPECT_EQ(page->gbCompDet->title(), QStringLiteral("Computer Details - ") + computer);
  }
}

// Chosen with the arrow keys, a work group lists its computers, and the
// details' title and the printed properties name the current computer.
TEST_F(MainWindowTest, TheKeyboardMovesListDetailsTitleAndPrintTogether) {
  for (const char* name : {"PC-A", "PC-B"}) {
    window_->setScanTextSource([name] { return scantext::fromFileBytes(scanFileFor(name)); });
    window_->JvXPButton1Click();
  }
  next();
  window_->show();
  ComputerViewsPage* page = window_->viewsPage();
  page->dgsTV->setFocus();
  page->dgsTV->setCurrentItem(page->dgsTV->topLevelItem(0));
  QTest::keyClick(page->dgsTV, Qt::Key_Down);
  ASSERT_EQ(page->lvComputer->topLevelItemCount(), 2);
  page->lvComputer->setFocus();
  page->lvComputer->setCurrentItem(page->lvComputer->topLevelItem(0));
  const auto printed = [&] {
    window_->propertiesPage()->PrintComputerProperties1->trigger();
    std::string all;
    for (const QrPage& p : reports_.pages)
      for (const std::string& line : qrtest::lines(p)) all += line + "\n";
    return all;
  };
  for (const auto& [key, name, other] : {std::tuple{Qt::Key_Down, "PC-B", "PC-A"}, {Qt::Key_Up, "PC-A", "PC-B"}}) {
    SCOPED_TRACE(name);
    QTest::keyClick(page->lvComputer, key);
    EXPECT_EQ(page->gbCompDet->title(), QStringLiteral("Computer Details - %1|ada").arg(name));
    EXPECT_EQ(window_->SelectedComputerID, QString::number(computerId(name)));
    const std::string report = printed();
    EXPECT_NE(report.find(name), std::string::npos) << report;
    EXPECT_EQ(report.find(other), std::string::npos) << report;
  }
}

// Every visit to the properties page rebuilds the tree with one root and
// empties both lists.
TEST_F(MainWindowTest, PropertiesPageIsRebuiltOnEveryVisit) {
  window_->setScanTextSource([] { return goldenScanFile(); });
  window_->JvXPButton1Click();
  for (int visit = 0; visit < 2; ++visit) {
    SCOPED_TRACE(visit);
    window_->welcomePage()->rbManageCompInfo->setChecked(true);
    next();
    ASSERT_EQ(window_->activePage(), Tfrmvyxmainform::kProperties);
    EXPECT_EQ(window_->viewsPage()->dgsTV->topLevelItemCount(), 1);
    EXPECT_EQ(window_->viewsPage()->dgsTV->topLevelItem(0)->text(0), "Work Group");
    EXPECT_EQ(window_->viewsPage()->lvComputer->topLevelItemCount(), 0);
    EXPECT_EQ(window_->viewsPage()->lvInfo->topLevelItemCount(), 0);
    EXPECT_EQ(window_->viewsPage()->gbCompDet->title(), "Computer Details");
    // The work group lists the scanned computer; its details show.
    QTreeWidgetItem* lab = window_->viewsPage()->dgsTV->topLevelItem(0)->child(0);
    ASSERT_NE(lab, nullptr);
    window_->viewsPage()->dgsTV->setCurrentItem(lab);
    ASSERT_EQ(window_->viewsPage()->lvComputer->topLevelItemCount(), 1);
    window_->viewsPage()->lvComputer->setCurrentItem(window_->viewsPage()->lvComputer->topLevelItem(0));
    EXPECT_GT(window_->viewsPage()->lvInfo->topLevelItemCount(), 0);
    window_->finishButton()->click();
  }
}

TEST_F(MainWindowTest, BitmapsOfTheProgramFolderReplaceTheDrawnOnesAndAMissingOneIsNoError) {
  // None in the folder: the drawn ones stand.
  EXPECT_FALSE(dmWidgets_->ImgInqTree.isEmpty());
  const qsizetype drawnTool = dmWidgets_->imgTool.size();
  // A strip of two tree images; the tool strips stay missing.
  QImage strip(32, 16, QImage::Format_RGB32);
  strip.fill(Qt::magenta);
  ASSERT_TRUE(strip.save(g_.ProgramFolder + "inqtree.bmp", "BMP"));
  window_.reset();
  window_ = makeWindow();
  EXPECT_EQ(dmWidgets_->ImgInqTree.size(), 2);
  EXPECT_EQ(dmWidgets_->imgTool.size(), drawnTool);
  EXPECT_TRUE(dialogs_.boxes.empty());
}

TEST_F(MainWindowTest, AFailedConnectionIsShownOnceAndTheWindowOpens) {
  window_.reset();
  dm_->DisconnectDatabase();
  // A folder below a plain file: nothing can be created there.
  writeFile(g_.ProgramFolder + "plain-file", "x");
  g_.DBPATH = g_.ProgramFolder + "plain-file/";
  // The pictures of the program folder are loaded all the same.
  QImage strip(32, 16, QImage::Format_RGB32);
  strip.fill(Qt::magenta);
  ASSERT_TRUE(strip.save(g_.ProgramFolder + "inqtree.bmp", "BMP"));
  window_ = makeWindow();
  ASSERT_EQ(dialogs_.boxes.size(), 1u);
  EXPECT_FALSE(dm_->connected());
  EXPECT_EQ(window_->activePage(), Tfrmvyxmainform::kWelcome);
  EXPECT_EQ(dmWidgets_->ImgInqTree.size(), 2);
  // A scan without a database ends with an error box, nothing else.
  window_->setScanTextSource([] { return goldenScanFile(); });
  window_->JvXPButton1Click();
  EXPECT_EQ(dialogs_.boxes.size(), 2u);
  EXPECT_EQ(window_->CurrentComputerID, 0);
}

// ---- the local scan -------------------------------------------------------------

TEST_F(MainWindowTest, ScanNowStoresTheFixtureComputerAndLogsEachSection) {
  window_->JvXPButton1Click();
  ASSERT_TRUE(dialogs_.boxes.empty()) << dialogs_.boxes.front().text;
  const int id = computerId("GOLDPC01");
  ASSERT_GT(id, 0);
  EXPECT_EQ(window_->CurrentComputerID, id);
  EXPECT_EQ(window_->scanPage()->pbScan->value(), 100);

  const QStringList log = lines(window_->scanPage()->mmAuditLog);
  ASSERT_GE(log.size(), 3);
  EXPECT_EQ(log.front(), "Start to extract audit details of GOLDPC01, please wait...");
  EXPECT_EQ(log.back(), "Extract GOLDPC01 audit details completed");
  for (const char* tag : {"MACHINE", "CPU", "DISPLAY", "DEVICES", "DISK", "MEMORY", "NETW", "OS", "PRINTER",
                          "SOFTWARE"})
    EXPECT_TRUE(log.contains(QStringLiteral("Extract <%1>details ...").arg(tag))) << tag;

  // Filed under the work group, stamped with the scan's time.
  EXPECT_EQ(value("select g.name from qzcom000 c join qzsys100 g on g.id = c.groupid where c.id = ?", {id}).toString(),
            "LAB");
  EXPECT_EQ(value("select lastaudit from qzcom000 where id = ?", {id}).toDateTime(),
            QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)));
  EXPECT_EQ(countRows("qzcom001", id), 1);
  EXPECT_GT(countRows("qzcom050", id), 0);

  // The same computer again: the same record.
  window_->JvXPButton1Click();
  EXPECT_EQ(window_->CurrentComputerID, id);
  EXPECT_EQ(total("qzcom000"), 1);
}

// The local scan files the computer under this computer's user, whatever
// user line the scan text holds.
TEST_F(MainWindowTest, ScanNowFilesTheComputerUnderTheLocalUser) {
  window_->setScanTextSource([] { return scantext::fromFileBytes(scanFileFor("WS-9", "bob")); });
  window_->JvXPButton1Click();
  ASSERT_TRUE(dialogs_.boxes.empty()) << dialogs_.boxes.front().text;
  EXPECT_EQ(userOf("WS-9"), "ada");
}

// A long user name is cut to its column by characters, never inside one.
TEST_F(MainWindowTest, ScanNowCutsALongUserNameByCharacters) {
  const std::string emoji = "\xF0\x9F\x96\xA8";
  auto json = goldenComputer();
  json["identity"]["userName"] = std::string(99, 'u') + emoji + "tail";
  window_.reset();
  pc_ = std::make_unique<testsupport::TestComputer>(json);
  qvcomputer_ = std::make_unique<PlatformComputerInfo>(*pc_->platform);
  window_ = makeWindow();
  window_->setScanTextSource([] { return scantext::fromFileBytes(scanFileFor("WS-9", "bob")); });
  window_->JvXPButton1Click();
  ASSERT_TRUE(dialogs_.boxes.empty()) << dialogs_.boxes.front().text;
  EXPECT_EQ(userOf("WS-9"), QString(99, 'u') + QString::fromStdString(emoji));
}

TEST_F(MainWindowTest, ScanWithoutAMachineNameStoresNothing) {
  window_->setScanTextSource([] { return ScanText{"05/03/2024 07:08:09", "<MACHINE>", "=", "=ada", "</MACHINE>"}; });
  window_->JvXPButton1Click();
  EXPECT_EQ(lines(window_->scanPage()->mmAuditLog), QStringList{"Blank computer is not allowed."});
  EXPECT_EQ(window_->scanPage()->pbScan->value(), 100);
  EXPECT_EQ(total("qzcom000"), 0);
  EXPECT_EQ(window_->CurrentComputerID, 0);
}

// A failure after the computer's record leaves the previous audit as it was:
// SPCREATENEWWS moves the current details aside, so it runs in the same
// transaction as the import.
TEST_F(MainWindowTest, AFailingScanImportLeavesThePreviousAuditWhole) {
  window_->setScanTextSource([] { return goldenScanFile(); });
  window_->JvXPButton1Click();
  const int id = window_->CurrentComputerID;
  ASSERT_GT(id, 0);
  const int software = countRows("qzcom050", id), previous = countRows("qztmp050", id);
  ASSERT_GT(software, 0);

  window_->setImportHook([](const QString&) { throw std::runtime_error("disk full"); });
  window_->scanPage()->mmAuditLog->clear();
  window_->JvXPButton1Click();
  ASSERT_EQ(dialogs_.boxes.size(), 1u);
  EXPECT_EQ(dialogs_.boxes[0].text, "disk full");
  EXPECT_EQ(countRows("qzcom050", id), software);
  EXPECT_EQ(countRows("qztmp050", id), previous);
  EXPECT_EQ(countRows("qzcom001", id), 1);
  EXPECT_FALSE(dm_->QZIBTrans().active());
  EXPECT_FALSE(lines(window_->scanPage()->mmAuditLog).contains("Extract ws-042 audit details completed"));
}

// ---- the import page --------------------------------------------------------------

class ImportPageTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(folder_.isValid());
  }
  QString file(const QString& name) const { return folder_.path() + "/" + name; }
  QTemporaryDir folder_;
};

TEST_F(ImportPageTest, ImportsEveryScanFileOfTheFolder) {
  writeFile(file("a-good.vyx"), scanFileFor("ws-042", "alice"));
  writeFile(file("b-blank.vyx"), scanFileFor(""));
  writeFile(file("c-notes.vyx"), "shopping list\r\nmilk\r\n");
  // An older scanner's file: Windows-1252 bytes.
  writeFile(file("d-ansi.VYX"), scanFileFor("CAF\xC9-PC", "Ren\xE9"));
  writeFile(file("e-empty.vyx"), "");  // the last file: the bar still ends full
  writeFile(file("e-other.txt"), scanFileFor("NOT-LISTED"));
  chooser_.answer = folder_.path();
  window_->btnBrowseClick();
  ASSERT_EQ(window_->importPage()->fbVyx->count(), 5);
  EXPECT_EQ(window_->importPage()->fbVyx->item(0)->text(), "a-good.vyx");
  const QByteArray before = [&] {
    QFile f(file("d-ansi.VYX"));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();

  // The batch's progress names the file of all listed while it is stored.
  QStringList batchProgress;
  window_->setImportHook([&](const QString&) { batchProgress << window_->importPage()->pbBatch->text(); });
  window_->importClick();
  ASSERT_TRUE(dialogs_.boxes.empty()) << dialogs_.boxes.front().text;
  EXPECT_EQ(batchProgress, (QStringList{"File 1 of 5", "File 4 of 5"}));
  EXPECT_EQ(window_->importPage()->pbBatch->text(), "File 5 of 5");
  const QStringList log = lines(window_->importPage()->mmimportlog);
  EXPECT_EQ(log.front(), "Start importing audited results...");
  EXPECT_TRUE(log.contains("Importing audited results of  ws-042 ...ok!"));
  EXPECT_TRUE(log.contains(QString::fromUtf8("Importing audited results of  CAFÉ-PC ...ok!")));
  // Each file that stores nothing says why.
  EXPECT_EQ(log.count("b-blank.vyx: Blank computer is not allowed."), 1);
  EXPECT_EQ(log.count("c-notes.vyx: This file is not a scan file; nothing of it is imported."), 1);
  EXPECT_EQ(log.filter("e-empty.vyx").size(), 0);
  EXPECT_EQ(log.back(), "2 audited results imported successfully.");
  EXPECT_EQ(window_->importPage()->pbimport->value(), 100);

  const int ansi = computerId(QString::fromUtf8("CAFÉ-PC"));
  ASSERT_GT(ansi, 0);
  EXPECT_EQ(window_->CurrentComputerID, ansi);
  EXPECT_GT(computerId("WS-042"), 0);
  EXPECT_EQ(computerId("NOT-LISTED"), 0);
  // Each file's own user line names its computer's user.
  EXPECT_EQ(userOf("WS-042"), "alice");
  EXPECT_EQ(userOf(QString::fromUtf8("CAFÉ-PC")), QString::fromUtf8("René"));
  EXPECT_EQ(total("qzcom000"), 2);
  // Both audits carry the batch's time, not the files' own first lines.
  EXPECT_EQ(value("select count(*) from qzcom001 where auditdate = ?",
                  {QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9))}).toInt(), 2);
  QFile after(file("d-ansi.VYX"));
  ASSERT_TRUE(after.open(QIODevice::ReadOnly));
  EXPECT_EQ(after.readAll(), before);
}

// One audit time for the whole batch, however long it runs: the clock moves
// on a second at every reading.
TEST_F(ImportPageTest, EveryFileOfABatchGetsTheBatchsAuditTime) {
  window_.reset();
  auto json = goldenComputer();
  json["system"]["nowStep"] = 1;
  pc_ = std::make_unique<testsupport::TestComputer>(json);
  qvcomputer_ = std::make_unique<PlatformComputerInfo>(*pc_->platform);
  window_ = makeWindow();
  for (const char* name : {"PC-A", "PC-B", "PC-C"}) writeFile(file(QString(name) + ".vyx"), scanFileFor(name));
  window_->setImportFolder(folder_.path());
  const auto auditTimes = [&] {
    return value("select count(distinct auditdate) from qzcom001").toInt();
  };
  window_->importClick();
  ASSERT_TRUE(dialogs_.boxes.empty()) << dialogs_.boxes.front().text;
  EXPECT_EQ(total("qzcom001"), 3);
  EXPECT_EQ(auditTimes(), 1);
  EXPECT_EQ(value("select count(distinct lastaudit) from qzcom000").toInt(), 1);
  // The next batch is a later audit.
  window_->importClick();
  EXPECT_EQ(auditTimes(), 2);
}

// The scan files are listed (and imported) as the user's locale reads
// their names, without regard to case, as the other lists are.
TEST_F(ImportPageTest, TheFilesSortByTheLocalesCollationWithoutRegardToCase) {
  const QStringList names = {"zulu", "Ärlig", "ångest", "åsa", "Ödla", "öster", "Beta", "alpha"};
  for (const QString& name : names) writeFile(file(name + ".vyx"), scanFileFor("PC-" + name.toStdString()));
  struct Case {
    const char* locale;
    QStringList order;
  } const cases[] = {
      {"en_US", {"alpha", "ångest", "Ärlig", "åsa", "Beta", "Ödla", "öster", "zulu"}},
      // The C locale has no order of letters: the Unicode default order.
      {"C", {"alpha", "ångest", "Ärlig", "åsa", "Beta", "Ödla", "öster", "zulu"}},
      // Swedish puts "å", "ä" and "ö" after "z", in this order.
      {"sv_SE", {"alpha", "Beta", "zulu", "ångest", "åsa", "Ärlig", "Ödla", "öster"}},
  };
  const QLocale before;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
    window_->setImportFolder(folder_.path());
    QLocale::setDefault(before);
    QStringList listed;
    for (int i = 0; i < window_->importPage()->fbVyx->count(); ++i)
      listed << window_->importPage()->fbVyx->item(i)->text().chopped(4);
    EXPECT_EQ(listed, c.order);
  }
}

// The file list's rows are as tall as the letters of the names they show.
TEST_F(ImportPageTest, TheFileListsRowsFitTheMarksOverCapitals) {
  for (const char* name : {"ÖDLA.vyx", "Ärlig.vyx", "gjpqy.vyx"}) writeFile(file(name), scanFileFor("PC"));
  window_->setImportFolder(folder_.path());
  window_->welcomePage()->rbImport->setChecked(true);
  next();
  window_->show();
  QListWidget* list = window_->importPage()->fbVyx;
  QCoreApplication::processEvents();
  ASSERT_EQ(list->count(), 3);
  for (int i = 0; i < list->count(); ++i)
    EXPECT_GE(list->visualItemRect(list->item(i)).height(), qztest::rowNeeds(list, list->item(i)->text()))
        << list->item(i)->text().toStdString();
}

// The folder box lists every scan file of a folder, hidden ones too, and
// says when what was typed is no folder: missing, or a file.
TEST_F(ImportPageTest, TheFolderBoxListsScanFilesOrSaysThereIsNoSuchFolder) {
  writeFile(file("a.vyx"), scanFileFor("PC-A"));
  writeFile(file(".b.vyx"), scanFileFor("PC-B"));
  writeFile(file("c.VYX"), scanFileFor("PC-C"));
  writeFile(file("d.txt"), scanFileFor("PC-D"));
  ASSERT_TRUE(QDir(folder_.path()).mkdir("e.vyx"));
  const QString longName = "f-" + QString(120, 'n') + ".vyx";
  writeFile(file(longName), scanFileFor("PC-F"));
  QLineEdit* box = window_->importPage()->JvDirectoryListBox1;
  window_->welcomePage()->rbImport->setChecked(true);
  next();
  window_->show();
  const auto type = [&](const QString& text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
  };
  const auto listed = [&] {
    QStringList names;
    for (int i = 0; i < window_->importPage()->fbVyx->count(); ++i)
      names << window_->importPage()->fbVyx->item(i)->text();
    return names;
  };
  struct Case {
    QString typed;
    QStringList files;
    QString message;
  } const cases[] = {
      {folder_.path(), {".b.vyx", "a.vyx", "c.VYX", longName}, ""},
      {file("missing"), {}, "The folder \"" + file("missing") + "\" does not exist."},
      {file("a.vyx"), {}, "\"" + file("a.vyx") + "\" is a file, not a folder."},
      {folder_.path(), {".b.vyx", "a.vyx", "c.VYX", longName}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    type(c.typed);
    EXPECT_EQ(listed(), c.files);
    EXPECT_EQ(window_->importPage()->lbFolderState->isVisible(), !c.message.isEmpty());
    if (!c.message.isEmpty()) {
      EXPECT_EQ(window_->importPage()->lbFolderState->text(), c.message);
    }
  }
  // The long name scrolls into view whole.
  QListWidget* list = window_->importPage()->fbVyx;
  QCoreApplication::processEvents();  // the list lays itself out
  list->horizontalScrollBar()->setValue(list->horizontalScrollBar()->maximum());
  const QRect shown = list->visualItemRect(list->item(3));
  EXPECT_LE(shown.left() + list->fontMetrics().horizontalAdvance(longName), list->viewport()->width());
  window_->importClick();
  EXPECT_EQ(lines(window_->importPage()->mmimportlog).back(), "4 audited results imported successfully.");
}

// The log keeps its last lines only, so memory stays flat over a batch of
// any size; what scrolled out is counted.
TEST_F(ImportPageTest, TheLogKeepsItsLastLinesAndCountsTheRest) {
  // A long line wraps: nothing of it lies beyond the memo's right edge.
  window_->welcomePage()->rbImport->setChecked(true);
  next();
  window_->show();
  AddLogLine("/srv/audits/" + QString(40, 'x') + "/" + QString(200, 'y') + ".vyx cannot be read",
             window_->importPage()->mmimportlog);
  QCoreApplication::processEvents();
  EXPECT_EQ(window_->importPage()->mmimportlog->horizontalScrollBar()->maximum(), 0);

  MemoLog sink(window_->importPage()->mmimportlog);
  for (int i = 0; i < kLogMemoLines + 100; ++i) AddLogLine(QStringLiteral("line %1").arg(i), sink);
  EXPECT_EQ(logMemoLines(window_->importPage()->mmimportlog), kLogMemoLines);
  EXPECT_EQ(lines(window_->importPage()->mmimportlog).back(), QStringLiteral("line %1").arg(kLogMemoLines + 99));

  window_->importPage()->mmimportlog->clear();
  window_->importPage()->mmimportlog->setMaximumBlockCount(6);
  for (const char* name : {"PC-A", "PC-B"}) writeFile(file(QString(name) + ".vyx"), scanFileFor(name));
  window_->setImportFolder(folder_.path());
  window_->importClick();
  const QStringList log = lines(window_->importPage()->mmimportlog);
  ASSERT_EQ(log.size(), 6);
  EXPECT_EQ(log[4], "2 audited results imported successfully.");
  const QRegularExpression note("^(\\d+) earlier lines of the log are no longer shown\\.$");
  const QRegularExpressionMatch m = note.match(log[5]);
  ASSERT_TRUE(m.hasMatch()) << log[5].toStdString();
  // Start, a line per section and an "...ok!" line per file, the count line.
  EXPECT_EQ(m.captured(1).toInt(), 1 + 2 * 12 + 1 - 6 + 1);
  EXPECT_EQ(total("qzcom000"), 2);
}

// A file cut short while it was written leaves the computer's audit and the
// one before it as they were.
TEST_F(ImportPageTest, AScanFileCutShortStoresNothing) {
  writeFile(file("a.vyx"), scanFileFor("PC-A"));
  window_->setImportFolder(folder_.path());
  window_->importClick();
  window_->importClick();
  const int id = computerId("PC-A");
  ASSERT_GT(id, 0);
  const auto rows = [&](const char* table) {
    return value(QStringLiteral("select count(*) from %1 where id=?").arg(QLatin1String(table)), {id}).toInt();
  };
  const int software = rows("qzcom050"), previous = rows("qztmp050"), audits = rows("qzcom001");
  ASSERT_GT(software, 0);
  ASSERT_GT(previous, 0);

  const std::string whole = scanFileFor("PC-A");
  writeFile(file("a.vyx"), whole.substr(0, whole.find("</SOFTWARE>")));
  window_->importClick();
  ASSERT_TRUE(dialogs_.boxes.empty()) << dialogs_.boxes.front().text;
  const QStringList log = lines(window_->importPage()->mmimportlog);
  EXPECT_TRUE(log.contains("a.vyx: The scan text of PC-A is incomplete (<SOFTWARE> has no end tag); nothing is stored"))
      << log.join('\n').toStdString();
  EXPECT_EQ(log.back().toStdString(), "0 audited results imported successfully.");
  EXPECT_EQ(rows("qzcom050"), software);
  EXPECT_EQ(rows("qztmp050"), previous);
  EXPECT_EQ(rows("qzcom001"), audits);
}

// A section that lost only its end tag (later sections follow) is skipped
// alone; the rest of the computer is stored and the file is counted.
TEST_F(ImportPageTest, ASectionWithoutItsEndTagIsSkippedWhenOthersFollow) {
  std::string bytes = scanFileFor("PC-A");
  bytes.erase(bytes.find("</NETW>\r\n"), 9);
  writeFile(file("a.vyx"), bytes);
  window_->setImportFolder(folder_.path());
  window_->importClick();
  ASSERT_TRUE(dialogs_.boxes.empty()) << dialogs_.boxes.front().text;
  const QStringList log = lines(window_->importPage()->mmimportlog);
  EXPECT_TRUE(log.contains("a.vyx: <NETW> skipped: it has no end tag")) << log.join('\n').toStdString();
  EXPECT_EQ(log.back(), "1 audited results imported successfully.");
  const int id = computerId("PC-A");
  ASSERT_GT(id, 0);
  EXPECT_EQ(countRows("qzcom100", id), 0);
  EXPECT_EQ(countRows("qzcom050", id), 2);  // SOFTWARE, after NETW
  EXPECT_EQ(countRows("qzcom070", id), 2);
  EXPECT_EQ(countRows("qzcom001", id), 1);
}

// Values no column holds as written (a figure of many decimals, a number
// past its column's range) in the first file of a folder: that file is
// stored as far as its values allow, and every file after it is read.
TEST_F(ImportPageTest, AFileWithValuesTheColumnsCannotHoldStopsNoOtherFile) {
  ScanText bad = scantext::fromFileBytes(scanFileFor("PC-A"));
  const auto set = [&](const std::string& from, const std::string& to) {
    *std::find(bad.begin(), bad.end(), from) = to;
  };
  set("=18432", "=2048.1111111111111111");               // MEMORY page file
  set("=134217728", "=0." + std::string(60, '0') + "1");  // MEMORY virtual memory
  set("=3192", "=99999999999999999999");                 // CPU frequency
  writeFile(file("a-bad.vyx"), scantext::toFileBytes(bad));
  writeFile(file("b.vyx"), scanFileFor("PC-B"));
  writeFile(file("c.vyx"), scanFileFor("PC-C"));
  window_->setImportFolder(folder_.path());
  window_->importClick();
  ASSERT_TRUE(dialogs_.boxes.empty()) << dialogs_.boxes.front().text;
  const QStringList log = lines(window_->importPage()->mmimportlog);
  EXPECT_EQ(log.back(), "3 audited results imported successfully.") << log.join('\n').toStdString();
  EXPECT_TRUE(log.contains(
      "a-bad.vyx: <CPU> line 3: \"99999999999999999999\" is not a whole number; FREQUENCY stored empty"))
      << log.join('\n').toStdString();
  for (const char* name : {"PC-A", "PC-B", "PC-C"}) {
    const int id = computerId(name);
    ASSERT_GT(id, 0) << name;
    EXPECT_EQ(countRows("qzcom050", id), 2) << name;
    EXPECT_EQ(countRows("qzcom001", id), 1) << name;
  }
  const QVariant pc = computerId("PC-A");
  EXPECT_EQ(value("select cast(pagtot as varchar(30)) from qzcom000 where id = ?", {pc}).toString(), "2048.11");
  EXPECT_EQ(value("select cast(virtot as varchar(30)) from qzcom000 where id = ?", {pc}).toString(), "0.00");
}

// A scan file the user may not read is listed, and importing it ends the
// batch with a box naming it.
TEST_F(ImportPageTest, AnUnreadableScanFileIsListedAndReported) {
  writeFile(file("a.vyx"), scanFileFor("PC-A"));
  writeFile(file("b-locked.vyx"), scanFileFor("PC-B"));
  writeFile(file("c.vyx"), scanFileFor("PC-C"));
  ASSERT_TRUE(QFile::setPermissions(file("b-locked.vyx"), QFile::Permissions()));
  QFile::setPermissions(folder_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                           QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
  // Root reads every file: the test reads as another user, keeping the way back.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::setresuid(65534, 65534, 0), 0);
  }
  window_->setImportFolder(folder_.path());
  const int listed = window_->importPage()->fbVyx->count();
  window_->importClick();
  if (root) {
    ASSERT_EQ(::setresuid(0, 0, 0), 0);
  }
  EXPECT_EQ(listed, 3);
  ASSERT_EQ(dialogs_.boxes.size(), 1u);
  EXPECT_NE(dialogs_.boxes[0].text.find("b-locked.vyx"), std::string::npos) << dialogs_.boxes[0].text;
  EXPECT_GT(computerId("PC-A"), 0);
  EXPECT_EQ(computerId("PC-C"), 0);
  EXPECT_FALSE(lines(window_->importPage()->mmimportlog).last().endsWith("imported successfully."));
}

// Failures of the database itself, made to happen for real while PC-B is
// imported between PC-A and PC-C. Each leaves PC-B's earlier audit current,
// logs and shows one line naming the file, the computer and Firebird's
// reason, ends the batch, and counts only what was committed; a second
// batch in the same process then stores everything without waiting.
class DatabaseFailureTest : public ImportPageTest {
 protected:
  struct Audit {
    int software, previous, audits;
    bool operator==(const Audit&) const = default;
  };
  Audit auditOf(int id) {
    return {countRows("qzcom050", id), countRows("qztmp050", id), countRows("qzcom001", id)};
  }
  // Imports PC-B alone first: the audit that must stay.
  void importPcB() {
    writeFile(file("b.vyx"), scanFileWithPrograms("PC-B", 3));
    window_->setImportFolder(folder_.path());
    window_->importClick();
    ASSERT_TRUE(dialogs_.boxes.empty()) << dialogs_.boxes.front().text;
    pcB_ = computerId("PC-B");
    ASSERT_GT(pcB_, 0);
    before_ = auditOf(pcB_);
    writeFile(file("a.vyx"), scanFileFor("PC-A"));
    writeFile(file("c.vyx"), scanFileFor("PC-C"));
    window_->setImportFolder(folder_.path());
    window_->importPage()->mmimportlog->clear();
  }
  // What every such failure leaves; `reason` is part of Firebird's text.
  void expectFailureHandled(const std::string& reason) {
    expectFailureReported(reason);
    expectStateKept();
  }
  void expectFailureReported(const std::string& reason) {
    ASSERT_EQ(dialogs_.boxes.size(), 1u);
    const std::string& box = dialogs_.boxes[0].text;
    EXPECT_EQ(box.rfind("b.vyx: The audit of PC-B was not stored, its previous audit stays: ", 0), 0u) << box;
    EXPECT_NE(box.find(reason), std::string::npos) << box;
    const QStringList log = lines(window_->importPage()->mmimportlog);
    EXPECT_EQ(log.count(QString::fromStdString(box)), 1) << log.join('\n').toStdString();
    // Not taken for refused rows, one line per statement.
    EXPECT_FALSE(log.join('\n').contains(": not stored: ")) << log.join('\n').toStdString();
    EXPECT_EQ(log.back(), "1 audited results imported successfully.");
    EXPECT_FALSE(dm_->QZIBTrans().active());
  }
  void expectStateKept() {
    EXPECT_EQ(auditOf(pcB_), before_);
    EXPECT_GT(computerId("PC-A"), 0);
    EXPECT_EQ(computerId("PC-C"), 0);  // the batch ended
    EXPECT_FALSE(dm_->QZIBTrans().active());
  }
  void expectSecondBatchStoresAll() {
    dialogs_.boxes.clear();
    window_->setImportHook({});
    writeFile(file("b.vyx"), scanFileWithPrograms("PC-B", 5));
    {
      HangGuard guard(120);
      window_->importClick();
    }
    EXPECT_TRUE(dialogs_.boxes.empty()) << dialogs_.boxes.front().text;
    EXPECT_EQ(lines(window_->importPage()->mmimportlog).back(), "3 audited results imported successfully.");
    EXPECT_EQ(countRows("qzcom050", pcB_), 2 + 5);
    EXPECT_EQ(countRows("qztmp050", pcB_), before_.software);
    EXPECT_GT(computerId("PC-C"), 0);
  }
  int pcB_ = 0;
  Audit before_{};
};

// The database file may not grow while PC-B is stored: a full disk.
TEST_F(DatabaseFailureTest, AFullDiskRollsTheFileBackAndEndsTheBatch) {
  importPcB();
  writeFile(file("b.vyx"), scanFileWithPrograms("PC-B", 20000));
  const QString database = g_.ProgramFolder + "quarvane.fdb";
  rlimit normal{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &normal), 0);
  ::signal(SIGXFSZ, SIG_IGN);
  window_->setImportHook([&](const QString& name) {
    if (name != "PC-B") return;
    const rlimit full{static_cast<rlim_t>(QFileInfo(database).size()), normal.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
  });
  window_->importClick();
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &normal), 0);
  expectFailureHandled("File too large");
  expectSecondBatchStoresAll();
}

// The server refuses the commit of PC-B: a trigger on commit finds the
// program "Commit Breaker" that the transaction stored.
TEST_F(DatabaseFailureTest, ARefusedCommitEndsItsTransactionAndTheBatch) {
  for (const char* ddl : {"create exception QZ_TEST_COMMIT 'commit refused by the test'",
                          "create trigger QZ_TEST_ON_COMMIT on transaction commit as begin "
                          "if (exists(select 1 from qzcom050 where software = 'Commit Breaker')) then "
                          "exception QZ_TEST_COMMIT; end"}) {
    TxScope scope(dm_->QZIBTrans());
    {
      QSqlQuery q(dm_->QZIBDB());
      ASSERT_TRUE(q.exec(QString::fromLatin1(ddl))) << q.lastError().text().toStdString();
    }
    scope.commit();
  }
  importPcB();
  writeFile(file("b.vyx"), scanFileWithPrograms("PC-B", 3, "Commit Breaker"));
  window_->importClick();
  expectFailureHandled("commit refused by the test");
  expectSecondBatchStoresAll();
}

// The server is killed while PC-B is stored. While it is down, each action
// that needs it tries to connect once and reports; once it is back, the
// next action connects again.
TEST_F(DatabaseFailureTest, ALostServerEndsTheBatchAndTheNextActionConnectsAgain) {
  qztest::PrivateServer server;
  std::string why;
  if (!server.start(g_.DBPASS, &why)) GTEST_SKIP() << why;
  ASSERT_NO_THROW(createDatabaseFromSchema(server.dbpath() + "quarvane.fdb", "SYSDBA", g_.DBPASS));
  dm_->DisconnectDatabase();
  g_.DBPATH = server.dbpath();
  ASSERT_NO_THROW(dm_->ConnectDatabase());
  importPcB();
  window_->setImportHook([&](const QString& name) {
    if (name == "PC-B") server.kill();
  });
  {
    HangGuard guard(120);
    window_->importClick();
  }
  expectFailureReported("the connection to the database server was lost");

  window_->setImportHook({});
  {
    HangGuard guard(120);
    window_->importClick();
  }
  ASSERT_EQ(dialogs_.boxes.size(), 2u);  // one connection attempt, one box
  EXPECT_EQ(lines(window_->importPage()->mmimportlog).back(), "1 audited results imported successfully.");

  ASSERT_TRUE(server.restart(&why)) << why;
  dialogs_.boxes.resize(1);
  expectStateKept();
  dialogs_.boxes.clear();
  expectSecondBatchStoresAll();
}

TEST_F(ImportPageTest, AFolderWithoutScanFilesShowsTheMessageAndLogsNothing) {
  chooser_.answer = folder_.path();
  window_->btnBrowseClick();
  window_->importClick();
  ASSERT_EQ(dialogs_.boxes.size(), 1u);
  EXPECT_EQ(dialogs_.boxes[0].text, "No audited results found, select correct path and try again!");
  EXPECT_TRUE(window_->importPage()->mmimportlog->toPlainText().isEmpty());

  // A cancelled chooser keeps the folder.
  chooser_.answer.clear();
  window_->btnBrowseClick();
  EXPECT_EQ(window_->importFolder(), folder_.path());
}

TEST_F(ImportPageTest, AFailureEndsTheBatchAndLeavesNothingHalfWritten) {
  writeFile(file("a.vyx"), scanFileFor("PC-A"));
  writeFile(file("b.vyx"), scanFileFor("PC-B"));
  writeFile(file("c.vyx"), scanFileFor("PC-C"));
  window_->setImportFolder(folder_.path());
  window_->setImportHook([](const QString& name) {
    if (name == "PC-B") throw std::runtime_error("connection lost");
  });
  window_->importClick();
  ASSERT_EQ(dialogs_.boxes.size(), 1u);
  EXPECT_EQ(dialogs_.boxes[0].text, "connection lost");
  EXPECT_GT(computerId("PC-A"), 0);  // stored before the failure
  EXPECT_EQ(computerId("PC-B"), 0);  // neither its record nor any detail
  EXPECT_EQ(computerId("PC-C"), 0);  // the batch ended
  EXPECT_EQ(window_->CurrentComputerID, computerId("PC-A"));
  EXPECT_EQ(total("qzcom000"), 1);
  EXPECT_FALSE(lines(window_->importPage()->mmimportlog).last().endsWith("imported successfully."));

  // A file deleted after the list was read ends the batch the same way.
  dialogs_.boxes.clear();
  window_->setImportHook({});
  QFile::remove(file("b.vyx"));
  window_->importClick();
  ASSERT_EQ(dialogs_.boxes.size(), 1u);
  EXPECT_NE(dialogs_.boxes[0].text.find("b.vyx"), std::string::npos);
}

// ---- a wait on another tracker during an import ----------------------------------

struct ImportWaitCase {
  const char* name;
  bool giveUp;  // the user gives up, else the other tracker commits meanwhile
};

class ImportWaitTest : public ImportPageTest, public ::testing::WithParamInterface<ImportWaitCase> {};

// Another tracker is creating PC-B as the import reaches it: the box says
// so while the import waits. Given up, the import stops there (no error
// box) with PC-B and the files after it not stored; else the import takes
// the other tracker's record once it is committed, and goes on.
TEST_P(ImportWaitTest, TheBoxShowsTheWaitUntilGivenUpOrDone) {
  const ImportWaitCase& c = GetParam();
  HangGuard guard(120);
  writeFile(file("a.vyx"), scanFileFor("PC-A"));
  writeFile(file("b.vyx"), scanFileFor("PC-B"));
  writeFile(file("c.vyx"), scanFileFor("PC-C"));
  window_->setImportFolder(folder_.path());
  qztest::OtherTracker other(g_.DBPATH + "quarvane.fdb");
  // In a group of its own: a new group's key, too, is held until the other
  // tracker commits, and the files of that group would wait on it.
  other.run("execute procedure SPCREATENEWWS(?,?,?,?)",
            {QStringLiteral("Elsewhere"), QStringLiteral("PC-B"), QString(), QString()});
  ASSERT_FALSE(HasFailure());
  if (c.giveUp) waits_.giveUpAt = 2;
  else waits_.onWait = [&] { other.commit(); };
  window_->importClick();
  ASSERT_TRUE(dialogs_.boxes.empty()) << dialogs_.boxes.front().text;
  ASSERT_FALSE(waits_.texts.isEmpty());
  EXPECT_TRUE(waits_.texts[0].startsWith("Another tracker is storing the same computer, or upgrading the "
                                         "database...\n\nThis tracker waits until it is done ("))
      << waits_.texts[0].toStdString();
  const QStringList log = lines(window_->importPage()->mmimportlog);
  EXPECT_GT(computerId("PC-A"), 0);
  if (c.giveUp) {
    EXPECT_EQ(waits_.texts.size(), 2);
    EXPECT_TRUE(log.contains("The import stops, the wait for another tracker was given up: 2 of 3 files were not "
                             "stored."))
        << log.join('\n').toStdString();
    EXPECT_EQ(log.back(), "1 audited results imported successfully.");
    EXPECT_EQ(countRows("qzcom001", computerId("PC-B")), 0);
    EXPECT_EQ(computerId("PC-C"), 0);
    return;
  }
  EXPECT_EQ(log.back(), "3 audited results imported successfully.");
  EXPECT_EQ(value("select count(*) from qzcom000 where machinename = 'PC-B'").toInt(), 1);
  EXPECT_EQ(countRows("qzcom001", computerId("PC-B")), 1);
  EXPECT_GT(computerId("PC-C"), 0);
}

const ImportWaitCase kImportWaitCases[] = {{"GivenUp", true}, {"OtherCommits", false}};
INSTANTIATE_TEST_SUITE_P(Waits, ImportWaitTest, ::testing::ValuesIn(kImportWaitCases),
                         testsupport::nameFrom(&ImportWaitCase::name));

}  // namespace
