#pragma once
// The five pages of the main window's wizard, each a widget that builds
// its controls under the names the language files know them by; the window
// connects them to its handlers.
#include <QString>
#include <QWidget>

#include "tracker/qzmeldm_widgets.h"

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QToolButton;
class ComputerViewsPage;
class XpBar;

// What to do next, beside this computer's and the program's details.
class WelcomePage : public QWidget {
 public:
  explicit WelcomePage(QWidget* parent = nullptr);
  QRadioButton *rbManageCompInfo, *rbscancomputer, *rbImport, *rbViewAR;
  XpBar *sysinfo, *woVer;
};

// The scan of this computer: its button, its progress and its log.
class ScanPage : public QWidget {
 public:
  explicit ScanPage(QWidget* parent = nullptr);
  QToolButton* JvXPButton1;
  QProgressBar* pbScan;
  QPlainTextEdit* mmAuditLog;
};

// The computers' property views, with the report menu on their tool bar.
class ComputerPropertiesPage : public QWidget {
 public:
  // `views` is put on this page.
  explicit ComputerPropertiesPage(ComputerViewsPage* views, QWidget* parent = nullptr);
  // The report button shows tool image 24, when there is one.
  void setReportIcon(const ImageList& tools);
  QToolButton* JvNavIconButton1;
  QMenu* PopupMenu1;
  QAction *PrintComputerProperties1, *PrintSoftwareLicenseDiscrepancyReport1, *ComputerSummaryListing1,
      *PrintOSSummaryListing1;
};

// The company name the reports print.
class SettingsPage : public QWidget {
 public:
  explicit SettingsPage(QWidget* parent = nullptr);
  QLineEdit* edCompName;
};

// The import of a folder of scan files: the folder, its files, the
// progress of the file and of the batch, and the log.
class ImportPage : public QWidget {
 public:
  // Lists the current folder.
  explicit ImportPage(QWidget* parent = nullptr);
  // Shows `folder` and its scan files, or says that it is no folder.
  void setFolder(const QString& folder);
  QLineEdit* JvDirectoryListBox1;
  QPushButton* btnBrowse;
  QListWidget* fbVyx;
  QPushButton* import;
  QProgressBar* pbimport;
  QProgressBar* pbBatch;
  QLabel* lbFolderState;
  QPlainTextEdit* mmimportlog;
};
