/*
 * Builds the scanner window and runs the whole scan inside the "Scan Now" click handler, on the
 * GUI thread. The constructor builds the header, the scan panel, the log panel and the button bar
 * in that order, then focuses the scan button, which must exist by then. During a scan,
 * BarProgress and the MemoLog callback only mark the bar or the log as changed. ScanPainter then
 * repaints whatever changed at most once every 40 ms. A scan file is written only when the driver
 * reports scan text for this computer. Failures that are std::exception go to the `dialogs`
 * reporter.
 */
#include "scanner/frmvyxscanmain.h"

#include <QElapsedTimer>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "gui/busy_cursor.h"
#include "gui/keyboard_focus.h"
#include "gui/memo_log.h"
#include "gui/scan_picture.h"
#include "platform/system_source.h"
#include "scanner/scan_file.h"

namespace {

// The scan runs on this thread, so the bar and the log show its progress
// only through explicit repaints. Painting them at every step costs more
// than the scan itself, so what changed is painted at most once a frame.
class ScanPainter {
 public:
  // A widget is queued only once however often it changes. All queued widgets are painted together
  // once at least kFrameMsec has passed since the last paint. For example, changes at 0, 10 and 45
  // ms paint at 0 ms, only queue at 10 ms, and paint again at 45 ms. Widgets still queued when the
  // scan ends are left to the event loop.
  void changed(QWidget* widget) {
    if (std::find(dirty_.begin(), dirty_.end(), widget) == dirty_.end()) dirty_.push_back(widget);
    // Before the first paint the timer is invalid, so the very first change paints at once.
    if (sincePaint_.isValid() && sincePaint_.elapsed() < kFrameMsec) return;
    for (QWidget* w : dirty_) w->repaint();
    dirty_.clear();
    sincePaint_.start();
  }

 private:
  // 40 ms per frame means at most 25 forced paints per second.
  static constexpr qint64 kFrameMsec = 40;
  QElapsedTimer sincePaint_;
  // A plain vector with a linear search, since only the bar and the log are ever queued here.
  std::vector<QWidget*> dirty_;
};

// A progress bar repaints at once on every visible change of its value;
// this one is painted later, by the event loop or the painter.
void setBarValue(QProgressBar* bar, int value) {
  // Setting the value while updates are off keeps setValue from repainting synchronously.
  bar->setUpdatesEnabled(false);
  bar->setValue(value);
  bar->setUpdatesEnabled(true);
}

// Feeds the scan driver's positions to the bar and queues the bar with the painter. Qt ignores
// values outside the bar's 0..100 range, so such positions leave the bar unchanged.
class BarProgress : public ProgressSink {
 public:
  BarProgress(QProgressBar* bar, ScanPainter& painter) : bar_(bar), painter_(painter) {}
  void setPosition(int position) override {
    setBarValue(bar_, position);
    painter_.changed(bar_);
  }

 private:
  QProgressBar* bar_;
  ScanPainter& painter_;
};

}  // namespace

// ctx_ carries `collectorBoxes`, so the collectors report through it, while the click handler's
// own failures go to `dialogs_`.
Tfrmvyxscanmainform::Tfrmvyxscanmainform(plat::Platform& platform, const KestrelState& state,
                                         ComputerInfo& qvcomputer, ErrorReporter& collectorBoxes,
                                         ErrorReporter& dialogs, QWidget* parent)
    : QWidget(parent),
      platform_(platform),
      qvcomputer_(qvcomputer),
      dialogs_(dialogs),
      ctx_{platform, collectorBoxes, state} {
  setObjectName("frmvyxscanmainform");
  useKeyboardAids();
  setWindowTitle("Quarvane Ziva");
  // The fixed size is what rect() returns when the window is centred below.
  setFixedSize(766, 509);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* wizard = new QWidget(this);
  wizard->setObjectName("qvlitewizard");
  auto* wizardLayout = new QVBoxLayout(wizard);
  wizardLayout->setContentsMargins(0, 0, 0, 0);
  wizardLayout->setSpacing(0);
  outer->addWidget(wizard);
  // Built in the order of the Tab stops.
  wizardLayout->addWidget(buildHeader(wizard));
  auto* page = new QWidget(wizard);
  page->setObjectName("qvpage1");
  auto* pageLayout = new QHBoxLayout(page);
  pageLayout->setContentsMargins(8, 8, 8, 8);
  pageLayout->addWidget(buildScanPanel(page));
  // Stretch factor 1 gives the log panel all the width left beside the fixed 281-pixel scan panel.
  pageLayout->addWidget(buildLogPanel(page), 1);
  wizardLayout->addWidget(page, 1);
  wizardLayout->addWidget(buildButtonBar(wizard));

  // With no primary screen the move is skipped and the window keeps its default place. Otherwise
  // its centre is placed on the centre of the screen's available area.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  // Depends on buildScanPanel having already set JvXPButton1.
  JvXPButton1->setFocus();
}

// The header: the program's name and what the window does.
QWidget* Tfrmvyxscanmainform::buildHeader(QWidget* parent) {
  qvlitehdr = new QFrame(parent);
  qvlitehdr->setObjectName("qvlitehdr");
  qvlitehdr->setFixedHeight(65);
  // The ID selector keeps the gradient on the frame alone, and the labels draw white text on a
  // transparent background over it.
  qvlitehdr->setStyleSheet(
      "#qvlitehdr { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #1f4e8c, stop:1 #dfe9f7); }"
      "QLabel { color: white; background: transparent; }");
  auto* hdrLayout = new QVBoxLayout(qvlitehdr);
  hdrLayout->setContentsMargins(14, 8, 14, 8);
  auto* caption = new QLabel("Quarvane Ziva", qvlitehdr);
  QFont capFont = caption->font();
  capFont.setBold(true);
  // The caption is four points larger than the label's default font.
  capFont.setPointSize(capFont.pointSize() + 4);
  caption->setFont(capFont);
  auto* comment = new QLabel("Audit this computer and save its scan file in the current folder.", qvlitehdr);
  hdrLayout->addWidget(caption);
  hdrLayout->addWidget(comment);
  return qvlitehdr;
}

// "Scan Now" over the scan's progress bar.
QWidget* Tfrmvyxscanmainform::buildScanPanel(QWidget* parent) {
  auto* left = new QWidget(parent);
  left->setFixedWidth(281);
  auto* leftLayout = new QVBoxLayout(left);
  JvXPButton1 = makeScanButton(left, 96, QSize(217, 193));
  // A click runs the whole scan synchronously in JvXPButton1Click.
  connect(JvXPButton1, &QToolButton::clicked, this, &Tfrmvyxscanmainform::JvXPButton1Click);
  pbScan = new QProgressBar(left);
  pbScan->setObjectName("pbScan");
  // Scan positions are read as 0..100, and a finished scan sets 100.
  pbScan->setRange(0, 100);
  pbScan->setValue(0);
  pbScan->setFixedWidth(217);
  leftLayout->addStretch();
  leftLayout->addWidget(JvXPButton1, 0, Qt::AlignHCenter);
  leftLayout->addWidget(pbScan, 0, Qt::AlignHCenter);
  leftLayout->addStretch();
  return left;
}

// "Scanning details...": the scan's log.
QWidget* Tfrmvyxscanmainform::buildLogPanel(QWidget* parent) {
  JvNavPaneToolPanel2 = new QGroupBox("Scanning details...", parent);
  JvNavPaneToolPanel2->setObjectName("JvNavPaneToolPanel2");
  auto* panelLayout = new QVBoxLayout(JvNavPaneToolPanel2);
  mmAuditLog = new QPlainTextEdit(JvNavPaneToolPanel2);
  mmAuditLog->setObjectName("mmAuditLog");
  mmAuditLog->setReadOnly(true);
  // No wrapping and both scroll bars always on, so long log lines scroll sideways rather than
  // break.
  mmAuditLog->setLineWrapMode(QPlainTextEdit::NoWrap);
  mmAuditLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mmAuditLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mmAuditLog->setStyleSheet("QPlainTextEdit { background: white; }");
  panelLayout->addWidget(mmAuditLog);
  return JvNavPaneToolPanel2;
}

// The bottom bar: a stretch pushes the Finish button to the right edge.
QWidget* Tfrmvyxscanmainform::buildButtonBar(QWidget* parent) {
  auto* buttonBar = new QFrame(parent);
  buttonBar->setFixedHeight(42);
  buttonBar->setFrameShape(QFrame::StyledPanel);
  auto* barLayout = new QHBoxLayout(buttonBar);
  barLayout->setContentsMargins(8, 4, 8, 4);
  barLayout->addStretch();
  // The "&" makes Alt+F a shortcut for Finish, which closes the window.
  finishButton = new QPushButton("&Finish", buttonBar);
  finishButton->setObjectName("qvlitewizardFinish");
  connect(finishButton, &QPushButton::clicked, this, &Tfrmvyxscanmainform::qvlitewizardFinishButtonClick);
  barLayout->addWidget(finishButton);
  return buttonBar;
}

std::string Tfrmvyxscanmainform::scanFileName(const std::string& computerName, plat::DateTime today) {
  // The raw computer name is cleaned by fileNameOf, so a name like ".pc/1" starts the file name as
  // "_pc_1", followed by "-", the date text and ".vyx".
  return fileNameOf(computerName) + "-" + plat::formatDateTime("yyyymmdd", today) + ".vyx";
}

// Painted by the event loop once the click has been handled.
void Tfrmvyxscanmainform::AddLogLine(const std::string& text) {
  // Passing the size keeps every byte, including embedded NULs, and the text is decoded as UTF-8.
  mmAuditLog->appendPlainText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void Tfrmvyxscanmainform::saveScanFile(const std::string& fileName, const ScanText& list) {
  // The current folder itself, also when it was removed or renamed meanwhile.
  ::saveScanFile(".", fileName, scantext::toFileBytes(list));
}

void Tfrmvyxscanmainform::JvXPButton1Click() {
  // The HourGlass lives until the function returns, so it also spans the error dialog shown in the
  // catch block.
  ScanText list;
  HourGlass busy;
  try {
    // The cleaned name is used for the log and the driver. The file name is built later from the
    // raw name through fileNameOf.
    FComputerName = logTextOf(qvcomputer_.localComputerName());
    // The painter, the progress sink and the log exist for one scan only. The log's callback
    // queues the memo with the same painter as the bar, so both share one frame limit.
    ScanPainter painter;
    BarProgress progress(pbScan, painter);
    MemoLog log(mmAuditLog, [&] { painter.changed(mmAuditLog); });
    ScanDriver driver(ctx_, qvcomputer_, progress, {"yyyymmdd hh:mm:ss", &log, FComputerName});
    // Without a factory from a test, the driver keeps its own containers.
    if (makeContainer_) driver.setContainerFactory(makeContainer_);
    driver.CollectScanText(list);
    // With no scan text for this computer, no file is written, but the completion line is still
    // logged.
    if (ScanDriver::HasScanText(FComputerName, list)) {
      // The date is read after collecting, so a scan that runs past midnight names the file with
      // the later day.
      std::string fileName = scanFileName(qvcomputer_.localComputerName(), platform_.system().now());
      saveScanFile(fileName, list);
    }
    AddLogLine("Extract " + FComputerName + " audit details completed");
    // When a step throws, this line is skipped, so the bar stays at its last position and no
    // completion line appears.
    setBarValue(pbScan, 100);
  } catch (const std::exception& e) {
    dialogs_.showError("Error", e.what());
  }
}

void Tfrmvyxscanmainform::qvlitewizardFinishButtonClick() { close(); }

void Tfrmvyxscanmainform::qvlitewizardCancelButtonClick() { close(); }
