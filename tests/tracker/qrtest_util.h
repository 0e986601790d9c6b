#pragma once
// What the report tests share: the text lines of a generated page, a
// recorder of the report dialogs, and a data module without a database
// for report forms filled by the test.
#include <QDateTime>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/tracker/core/db_fixture.h"
#include "tracker/reports/qrbaseform.h"
#include "tracker/reports/qrprintjob.h"

namespace qrtest {

// The page's texts by line, top to bottom; on a line left to right, "|"
// between them (a line break inside a text reads as a blank).
inline std::vector<std::string> lines(const QrPage& page) {
  std::map<long, std::vector<const QrTextItem*>> rows;
  for (const QrTextItem& t : page.texts) rows[std::lround(t.rect.top())].push_back(&t);
  std::vector<std::string> out;
  for (auto& [top, items] : rows) {
    std::sort(items.begin(), items.end(), [](auto* a, auto* b) { return a->rect.left() < b->rect.left(); });
    std::string line;
    for (const QrTextItem* t : items) {
      if (!line.empty()) line += "|";
      line += QString(t->text).replace(QLatin1Char('\n'), QLatin1Char(' ')).toStdString();
    }
    out.push_back(line);
  }
  return out;
}

// The print date every recorded preview uses.
inline QDateTime fixedNow() { return QDateTime(QDate(2024, 4, 5), QTime(9, 30, 0)); }

class RecordingUi : public ReportUi {
 public:
  void preview(TqrReportForm& f, QWidget*) override {
    ++previews;
    f.now = fixedNow;
    lastForm.landscape = f.landscape();
    if (onPreview) onPreview(f);
    if (!failPreview.empty()) throw std::runtime_error(failPreview);
    pages = f.generate();
    // QZ_REPORT_PNG_DIR=folder keeps each page as a picture to look at.
    const QString keep = qEnvironmentVariable("QZ_REPORT_PNG_DIR");
    for (size_t i = 0; !keep.isEmpty() && i < pages.size(); ++i)
      f.pageImage(pages[i], 1.0).save(QStringLiteral("%1/%2-%3.png").arg(keep, f.objectName()).arg(i + 1));
  }
  // The dialog's choice: the queue printQueue of the print server when
  // set, else the PDF file printFile.
  bool choosePrinter(QPrinter& printer, QWidget*) override {
    ++printDialogs;
    if (!printQueue.isEmpty()) {
      printer.setPrinterName(printQueue);
      if (printer.printerName() != printQueue) throw std::runtime_error("no print queue " + printQueue.toStdString());
    } else {
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(printFile);
    }
    if (onPrinterChosen) onPrinterChosen();
    return printOk;
  }
  // The real sending, with the server given printSilence to answer.
  PrintJobResult sendToPrinter(const PrintJob& job, QWidget* parent) override {
    jobs.push_back(job);
    return sendPrintJobWaiting(job, printSilence, parent);
  }
  bool chooseExportFile(QWidget*, ExportFormat& format, QString& path) override {
    format = exportFormat;
    path = exportPath;
    return !exportPath.isEmpty();
  }
  void openFile(const QString& path) override { opened << path; }
  void showError(QWidget*, const QString& text) override { errors.push_back(text.toStdString()); }

  std::string errorText() const {
    std::string s;
    for (const auto& e : errors) s += (s.empty() ? "" : "\n") + e;
    return s;
  }
  std::string today() const { return "05/04/2024"; }

  int previews = 0;
  int printDialogs = 0;
  std::vector<QrPage> pages;
  struct {
    bool landscape = false;
  } lastForm;
  std::function<void(TqrReportForm&)> onPreview;
  std::string failPreview;
  std::vector<std::string> errors;
  QString printFile;
  QString printQueue;
  std::function<void()> onPrinterChosen;
  std::chrono::milliseconds printSilence{3000};
  std::vector<PrintJob> jobs;
  bool printOk = true;
  ExportFormat exportFormat = ExportFormat::Pdf;
  QString exportPath;
  QStringList opened;
};

inline QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Settings, a program folder and a data module that never connects: for
// reports whose data set the test fills. QZ_KEEP_REPORT_FILES keeps the
// folder and the files exported into it.
class NoDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qztest::ensureApp();
    g_.SettingsKey = kSettingsKey;
    g_.ProgramFolder = dir_.path() + QLatin1Char('/');
    g_.ReportCompanyName = QStringLiteral("Acme & Sons");
    dm_ = std::make_unique<Tdm>(g_, hkcu_, errors_, [] { return QStringLiteral("TESTPC"); });
    if (qEnvironmentVariableIsSet("QZ_KEEP_REPORT_FILES")) dir_.setAutoRemove(false);
  }
  QString file(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }

  Globini g_;
  plat::MemoryHive hkcu_{true};
  testsupport::RecordingErrors errors_;
  std::unique_ptr<Tdm> dm_;
  QTemporaryDir dir_;
};

}  // namespace qrtest
