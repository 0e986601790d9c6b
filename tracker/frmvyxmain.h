#pragma once
// The tracker's one window: a wizard of five pages (welcome, scan this
// computer, computer properties, system settings, import scan files) under
// a header, beside the navigation pane.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "collect/collector.h"
#include "collect/computer_info.h"
#include "collect/local_identity.h"
#include "collect/scan_text.h"
#include "tracker/core/fbclient.h"
#include "tracker/core/globini.h"

class QBoxLayout;
class QButtonGroup;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class ComputerPropertiesPage;
class ComputerViewsPage;
class ImportPage;
class ScanPage;
class SettingsPage;
class TextLog;
class WelcomePage;
struct WindowPictures;
class ConfirmBox;
class ReportUi;
class WaitBox;
class Tdm;
class TdmWidgets;
namespace auditstore {
struct Workstation;
}

// Picks a folder for the import page ("" when the user cancels).
class FolderChooser {
 public:
  virtual ~FolderChooser() = default;
  virtual QString chooseFolder(QWidget* parent, const QString& start) = 0;
};
class DialogFolderChooser : public FolderChooser {
 public:
  QString chooseFolder(QWidget* parent, const QString& start) override;
};

// The boxes and dialogs the window opens, injected so that tests record
// them.
struct MainWindowServices {
  ErrorReporter& collectorBoxes;  // the collectors' error boxes
  ErrorReporter& dialogs;         // the window's own message boxes
  FolderChooser& chooser;         // the import page's folder dialog
  ConfirmBox& confirm;            // the properties page's questions
  ReportUi& reports;              // the reports' preview and print dialogs
  WaitBox& waits;                 // what the tracker waits for, with "Give up"
  // True once the program is to end (SIGTERM, SIGINT): asked where the
  // event loop does not run (between two files of an import, in a wait).
  std::function<bool()> endPending = {};
};

// The program's version details (the values of its version resource).
struct VersionDetails {
  QString ProductName, FileVersion, LegalCopyRight, FileDescription;
};
// This program's own details.
VersionDetails programVersionDetails();

class Tfrmvyxmainform : public QWidget {
  Q_OBJECT
 public:
  enum Page { kWelcome = 0, kScan, kProperties, kSettings, kImport, kPageCount };

  // `version` is empty when the program has no version details. The
  // window runs FormCreate.
  Tfrmvyxmainform(TdmWidgets& dm, plat::Platform& platform, const KestrelState& state, ComputerInfo& qvcomputer,
                  const MainWindowServices& services, std::optional<VersionDetails> version,
                  QWidget* parent = nullptr);
  ~Tfrmvyxmainform() override;

  // Where the company name is kept: "quarvane.ini" in the program folder,
  // or in the data folder when the program folder may not be written.
  static QString formStorageFile(const QString& programFolder);

  // -- wizard --
  int activePage() const;
  void setActivePage(int index);
  QPushButton* nextButton() const { return nextButton_; }
  QPushButton* finishButton() const { return finishButton_; }
  QPushButton* cancelButton() const { return cancelButton_; }

  // -- the local scan and the import --
  // Shows the scan files of `folder` in the file list.
  void setImportFolder(const QString& folder);
  QString importFolder() const;
  // Tests hand in the text that "Scan Now" stores instead of collecting one.
  void setScanTextSource(std::function<ScanText()> source) { scanTextSource_ = std::move(source); }
  // Tests make a step of the stored import fail after the computer's record.
  void setImportHook(std::function<void(const QString& machineName)> hook) { importHook_ = std::move(hook); }
  // The work group the local scan files the computer under.
  void setWorkgroupSource(std::function<QString()> source) { workgroupSource_ = std::move(source); }

  int CurrentComputerID = 0;
  QString SelectedComputerID;
  bool ListBusy = false;

  // The wizard's pages, whose controls keep their component names (also
  // reachable with findChild).
  WelcomePage* welcomePage() const { return welcome_; }
  ScanPage* scanPage() const { return scan_; }
  ComputerPropertiesPage* propertiesPage() const { return properties_; }
  SettingsPage* settingsPage() const { return settings_; }
  ImportPage* importPage() const { return import_; }
  // The computers' views, shown on the properties page.
  ComputerViewsPage* viewsPage() const { return views_; }
  QLabel* jvMainPanelPicture;

 public slots:
  // The Next button: the handler, then the page after the active one.
  void wizardNext();
  void qvlitewizardNextButtonClick();
  void qvlitewizardFinishButtonClick();
  void qvlitewizardCancelButtonClick();
  void JvXPButton1Click();
  void importClick();
  void btnBrowseClick();
  void PrintComputerProperties1Click();
  void PrintSoftwareLicenseDiscrepancyReport1Click();
  void ComputerSummaryListing1Click();
  void PrintOSSummaryListing1Click();

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Return on the welcome page presses its default button, Next.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void FormCreate();
  void FormClose();
  void showSystemInfo();
  void ShowVersionDetails();
  // Connects to the database, a progress box showing an upgrade; a failure
  // is shown.
  void connectShowingUpgrade();
  void loadBitmaps();
  void setPictures(const WindowPictures& pictures);
  void buildLayout();
  QWidget* buildNavigationPane();
  QWidget* buildHeader(QWidget* parent);
  void buildButtonBar(QWidget* parent, QBoxLayout* layout);
  void addPages();
  void addWelcomePage();
  void addScanPage();
  void addPropertiesPage();
  void addSettingsPage();
  void addImportPage();
  void updateButtons();
  void setProgress(QProgressBar* bar, int position);
  QDateTime now() const;
  // The text stored as the computer's new audit (audit_store.h), the
  // import hook called once its record is there. True when stored; then
  // CurrentComputerID is its ID.
  bool storeScanText(const ScanText& text, const auditstore::Workstation& computer, TextLog& log,
                     const std::function<void()>& created, const QString& source = QString());
  // Imports the file listed at `index`: true when its audit was stored.
  bool importFile(int index, TextLog& log);
  void readFormStorage();
  void writeFormStorage();
  // Connects when the database is not connected; false after an error box.
  bool ensureDatabase();
  // Shows `e` in an error box, unless it is a wait that was given up.
  void showUnlessGivenUp(const std::exception& e);
  // The data module's wait on another tracker: the wait box, or the end of
  // the wait (DbError::waitGivenUp) when the user gives up or the program
  // is to end.
  void waitedFor(const QString& what, int seconds);
  bool ending() const;

  Tdm& dm_;
  TdmWidgets& dmWidgets_;
  plat::Platform& platform_;
  ComputerInfo& qvcomputer_;
  ErrorReporter& dialogs_;
  FolderChooser& chooser_;
  ReportUi& reports_;
  WaitBox& waits_;
  std::optional<VersionDetails> version_;
  CollectorContext ctx_;
  LocalIdentity identity_;
  bool closed_ = false;
  // A close that came while a wait showed its box is made once the wait
  // has unwound (the window's work is still on the stack).
  bool waitingNow_ = false;
  bool closePending_ = false;
  std::function<ScanText()> scanTextSource_;
  std::function<void(const QString&)> importHook_;
  std::function<QString()> workgroupSource_;
  std::function<bool()> endPending_;

  QStackedWidget* qvlitewizard_;
  WelcomePage* welcome_;
  ScanPage* scan_;
  ComputerViewsPage* views_;
  ComputerPropertiesPage* properties_;
  SettingsPage* settings_;
  ImportPage* import_;
  QLabel* headerSlogan_;
  QPushButton *nextButton_, *finishButton_, *cancelButton_;
};
