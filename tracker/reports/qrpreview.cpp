// The report's modal preview and the real dialogs behind ReportUi.
#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

#include <fcntl.h>

#include "gui/keyboard_focus.h"
#include "tracker/reports/qrbaseform.h"
#include "tracker/reports/qrprintjob.h"

namespace {

// Zoom steps in percent. Each is kept as its combo item's data, and show() divides the chosen one
// by 100 to get the page's scale. The list must hold 100, because the constructor selects that
// entry by its index.
const QList<int> kZooms = {50, 75, 100, 125, 150, 200};

}  // namespace

// A modal dialog showing one generated page at a time as an image, with paging, zoom, print, save
// and close on its toolbar. It keeps references to the report and the ui, so both must outlive it.
class TqrPreview : public QDialog {
 public:
  TqrPreview(TqrReportForm& report, ReportUi& ui, QWidget* parent)
      : QDialog(parent), report_(report), ui_(ui) {
    setObjectName(QStringLiteral("qrPreview"));
    useKeyboardAids();
    setWindowTitle(QStringLiteral("Print Preview"));
    resize(int(report.pageWidth) + 60, 800);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    layout->addWidget(bar);
    // Each button a Tab stop, its tip naming what it does and its key.
    auto act = [&](const char* name, const QString& text, const QString& tip, QKeySequence key, auto slot) {
      QAction* a = bar->addAction(text);
      a->setObjectName(QString::fromLatin1(name));
      a->setShortcut(key);
      a->setToolTip(QStringLiteral("%1 (%2)").arg(tip, key.toString(QKeySequence::NativeText)));
      bar->widgetForAction(a)->setFocusPolicy(Qt::TabFocus);
      // With the dialog as context, each connection goes away when the dialog is destroyed.
      connect(a, &QAction::triggered, this, slot);
      return a;
    };
    act("actFirst", QStringLiteral("|<"), QStringLiteral("First page"), QKeySequence(Qt::Key_Home), [this] { show(0); });
    act("actPrior", QStringLiteral("<"), QStringLiteral("Previous page"), QKeySequence(Qt::Key_PageUp),
        [this] { show(page_ - 1); });
    pageLabel_ = new QLabel(bar);
    pageLabel_->setObjectName(QStringLiteral("lblPage"));
    pageLabel_->setAlignment(Qt::AlignCenter);
    bar->addWidget(pageLabel_);
    act("actNext", QStringLiteral(">"), QStringLiteral("Next page"), QKeySequence(Qt::Key_PageDown),
        [this] { show(page_ + 1); });
    act("actLast", QStringLiteral(">|"), QStringLiteral("Last page"), QKeySequence(Qt::Key_End),
        [this] { show(int(pages_.size()) - 1); });
    bar->addSeparator();
    zoom_ = new QComboBox(bar);
    zoom_->setObjectName(QStringLiteral("cbZoom"));
    for (int z : kZooms) zoom_->addItem(QStringLiteral("%1%").arg(z), z);
    // The entry is selected before the signal is connected, so no show() runs here while image_
    // does not exist yet.
    zoom_->setCurrentIndex(kZooms.indexOf(100));
    bar->addWidget(zoom_);
    connect(zoom_, &QComboBox::currentIndexChanged, this, [this] { show(page_); });
    bar->addSeparator();
    act("actPrint", QStringLiteral("Print..."), QStringLiteral("Print"), QKeySequence::Print, [this] { print(); });
    act("actSave", QStringLiteral("Save..."), QStringLiteral("Save"), QKeySequence::Save, [this] { save(); });
    act("actClose", QStringLiteral("Close"), QStringLiteral("Close"), QKeySequence(Qt::Key_Escape), [this] { accept(); });
    auto* scroll = new QScrollArea(this);
    scroll->setAlignment(Qt::AlignHCenter);
    scroll->setBackgroundRole(QPalette::Dark);
    image_ = new QLabel(scroll);
    image_->setObjectName(QStringLiteral("lblPageImage"));
    scroll->setWidget(image_);
    layout->addWidget(scroll, 1);
    pages_ = report_.generate();
    show(0);
  }

 protected:
  // F8 first goes to the report's own key handler; the pages are then generated again so its
  // effect shows. All other keys take QDialog's usual path.
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_F8) {
      report_.FormKeyDown(Qt::Key_F8);
      regenerate();
      return;
    }
    QDialog::keyPressEvent(e);
  }

 private:
  void show(int page) {
    // Clamps the page into the pages there are. For example, with 5 pages show(7) gives 4 and
    // show(-1) gives 0. With no pages the bound is max(0, -1) = 0.
    page_ = std::clamp(page, 0, std::max(0, int(pages_.size()) - 1));
    // As wide as the widest page number makes it, so that the buttons after
    // it stay in place while the user pages through.
    const QString widest = QStringLiteral(" Page %1 of %1 ").arg(QString(QString::number(pages_.size()).size(), QLatin1Char('0')));
    // The width is rounded up, with 2 pixels of slack.
    pageLabel_->setFixedWidth(int(std::ceil(pageLabel_->fontMetrics().horizontalAdvance(widest))) + 2);
    pageLabel_->setText(QStringLiteral(" Page %1 of %2 ").arg(page_ + 1).arg(pages_.size()));
    const double scale = zoom_->currentData().toInt() / 100.0;
    if (!pages_.empty()) {
      // With no pages the image is left as it was.
      image_->setPixmap(QPixmap::fromImage(report_.pageImage(pages_[size_t(page_)], scale)));
      image_->adjustSize();
    }
  }

  // Keeps the current page index, clamped by show() if the page count shrank.
  void regenerate() {
    pages_ = report_.generate();
    show(page_);
  }

  // Printing and exporting generate the report again, as a new run would.
  void print() {
    try {
      QPrinter printer(QPrinter::HighResolution);
      // The printer is set up before the dialog opens, so the dialog starts from these values. The
      // document name is also what CheckedPrintDialog uses to name the job in its message.
      printer.setPageSize(QPageSize(QPageSize::Letter));
      printer.setPageOrientation(report_.landscape() ? QPageLayout::Landscape : QPageLayout::Portrait);
      printer.setFullPage(true);
      printer.setDocName(reportDocumentTitle(report_));
      // A cancelled dialog returns here without generating or printing anything.
      if (!ui_.choosePrinter(printer, this)) return;
      regenerate();
      printReport(report_, pages_, printer, ui_, this);
    } catch (const std::exception& e) {
      ui_.showError(this, QString::fromUtf8(e.what()));
    }
  }

  void save() {
    try {
      ExportFormat format = ExportFormat::Pdf;
      QString path;
      if (!ui_.chooseExportFile(this, format, path)) return;
      regenerate();
      const QStringList files = exportReport(report_, pages_, format, path);
      // Only the first of the files the export wrote is opened.
      if (!files.isEmpty()) ui_.openFile(files.front());
    } catch (const std::exception& e) {
      ui_.showError(this, QString::fromUtf8(e.what()));
    }
  }

  TqrReportForm& report_;
  ReportUi& ui_;
  std::vector<QrPage> pages_;
  int page_ = 0;
  QLabel* pageLabel_;
  QLabel* image_;
  QComboBox* zoom_;
};

// Returned as a QWidget. DialogReportUi::preview casts it back to QDialog to run it.
std::unique_ptr<QWidget> makePreview(TqrReportForm& report, ReportUi& ui, QWidget* parent) {
  return std::make_unique<TqrPreview>(report, ui, parent);
}

// Two routes. A native printer with a name gets the pages as one PDF, sent through the ui so the
// job's fate is known: Refused and NotReached throw with the server's message, while Queued and
// Cancelled return quietly. Any other output is painted page by page with a QPainter.
void printReport(const TqrReportForm& report, const std::vector<QrPage>& pages, QPrinter& printer, ReportUi& ui,
                 QWidget* parent) {
  const QString title = reportDocumentTitle(report);
  if (printer.outputFormat() == QPrinter::NativeFormat && !printer.printerName().isEmpty()) {
    // Sent by the print road itself, so that what became of the job is known.
    const PrintJob job{printer.printerName(), title, reportPdf(report, pages), printJobOptions(printer)};
    const PrintJobResult sent = ui.sendToPrinter(job, parent);
    if (sent.outcome == PrintJobResult::Outcome::Refused || sent.outcome == PrintJobResult::Outcome::NotReached)
      throw std::runtime_error(sent.message.toStdString());
    return;
  }
  printer.setDocName(title);
  printer.setCreator(QStringLiteral("Quarvane Ziva"));
  printer.setFullPage(true);
  QPainter p;
  if (!p.begin(&printer)) throw std::runtime_error("The printer could not be started.");
  // Maps the report's 96-per-inch units to the printer's resolution. For example, a 1200 dpi
  // printer gives a scale of 12.5.
  const double scale = printer.resolution() / 96.0;
  for (size_t i = 0; i < pages.size(); ++i) {
    // A new page comes only between pages; one before the first would feed a blank sheet.
    if (i > 0) printer.newPage();
    report.renderPage(pages[i], p, scale);
  }
  p.end();
}

PrintJobResult ReportUi::sendToPrinter(const PrintJob& job, QWidget* parent) {
  // Waits on a worker thread with a progress box, giving up after kPrintServerSilence of silence
  // from the server.
  return sendPrintJobWaiting(job, kPrintServerSilence, parent);
}

// ---- the real dialogs ---------------------------------------------------------

void DialogReportUi::preview(TqrReportForm& report, QWidget* parent) {
  auto w = makePreview(report, *this, parent);
  // Blocks until the preview closes; the unique_ptr then deletes it.
  static_cast<QDialog*>(w.get())->exec();
}

bool DialogReportUi::choosePrinter(QPrinter& printer, QWidget* parent) {
  // When the print server stays silent, the dialog's message is shown as an error box over the
  // parent.
  CheckedPrintDialog dialog(&printer, parent, kPrintServerSilence, [&](const QString& why) { showError(parent, why); });
  return dialog.exec() == QDialog::Accepted;
}

bool DialogReportUi::chooseExportFile(QWidget* parent, ExportFormat& format, QString& path) {
  const QList<ExportFormat> all = exportFormats();
  QStringList filters;
  for (ExportFormat f : all) filters << exportFilter(f);
  QString chosen;
  const QString typed =
      QFileDialog::getSaveFileName(parent, QStringLiteral("Save Report"), QString(), filters.join(";;"), &chosen);
  if (typed.isEmpty()) return false;
  // The chosen filter's position picks the format. If no filter matched, indexOf gives -1, which
  // is raised to 0, so the first format is used.
  const ExportTarget target = exportTargetFor(typed, all.value(std::max<qsizetype>(0, filters.indexOf(chosen))));
  format = target.format;
  path = target.path;
  return true;
}

// Marks every open descriptor above stderr as close-on-exec, so a program started to view a file
// does not inherit them. Names that are not numbers, or descriptors that can no longer be read
// (flags below 0), are skipped.
void beforeStartingAViewer() {
  const QStringList open = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& name : open) {
    bool ok = false;
    const int fd = name.toInt(&ok);
    if (!ok || fd <= 2) continue;
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC)) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

void DialogReportUi::openFile(const QString& path) {
  // This must come before openUrl, which may start the viewer.
  beforeStartingAViewer();
  QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void DialogReportUi::showError(QWidget* parent, const QString& text) {
  QMessageBox::critical(parent, QStringLiteral("Error"), text, QMessageBox::Ok);
}
