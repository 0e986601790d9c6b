#pragma once
// Gathrel's one window: "Scan Now" scans this computer and saves the scan
// file in the current folder.
#include <QWidget>
#include <string>

#include "collect/collector.h"
#include "collect/computer_info.h"
#include "collect/scan_driver.h"
#include "platform/common/datetime.h"

class QFrame;
class QGroupBox;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

class Tfrmvyxscanmainform : public QWidget {
  Q_OBJECT
 public:
  // `collectorBoxes` shows the collectors' error boxes, `dialogs` the scan's
  // own failure dialog.
  Tfrmvyxscanmainform(plat::Platform& platform, const KestrelState& state, ComputerInfo& qvcomputer,
                      ErrorReporter& collectorBoxes, ErrorReporter& dialogs, QWidget* parent = nullptr);

  QToolButton* scanButton() const { return JvXPButton1; }
  QProgressBar* progressBar() const { return pbScan; }
  QPlainTextEdit* auditLog() const { return mmAuditLog; }
  const std::string& computerName() const { return FComputerName; }
  // Tests hand in their own collector containers.
  void setContainerFactory(ScanDriver::ContainerFactory f) { makeContainer_ = std::move(f); }

  // The name of today's scan file for a computer name (see fileNameOf).
  static std::string scanFileName(const std::string& computerName, plat::DateTime today);

 public slots:
  void JvXPButton1Click();
  void qvlitewizardFinishButtonClick();
  void qvlitewizardCancelButtonClick();

 private:
  QWidget* buildHeader(QWidget* parent);
  QWidget* buildScanPanel(QWidget* parent);
  QWidget* buildLogPanel(QWidget* parent);
  QWidget* buildButtonBar(QWidget* parent);
  void AddLogLine(const std::string& text);
  // Saves the text as the scan file in the current folder (through scan_file.h).
  void saveScanFile(const std::string& fileName, const ScanText& list);

  plat::Platform& platform_;
  ComputerInfo& qvcomputer_;
  ErrorReporter& dialogs_;
  CollectorContext ctx_;
  std::string FComputerName;
  ScanDriver::ContainerFactory makeContainer_;

  QFrame* qvlitehdr;
  QToolButton* JvXPButton1;
  QProgressBar* pbScan;
  QGroupBox* JvNavPaneToolPanel2;
  QPlainTextEdit* mmAuditLog;
  QPushButton* finishButton;
};
