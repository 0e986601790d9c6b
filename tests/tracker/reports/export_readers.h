#pragma once
// Independent readers of the report exports: the programs people open them
// with (a word processor, a web browser) run headless, and small readers of
// the file formats themselves.
#include <QImage>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

namespace readers {

// ---- SpreadsheetML, read as a spreadsheet program reads it ----------------

struct SheetCell {
  int column = 0;     // from 1
  QString type;       // "String" or "Number"
  QString data;       // the Data element's text
  QString format;     // the number format of the cell's style ("" when none)
  QString shown() const;  // what the spreadsheet shows: a Number through its format
};
struct Sheet {
  QString error;  // the XML reader's error, "" when the file parsed
  std::vector<std::vector<SheetCell>> rows;
};
Sheet readSpreadsheet(const QString& path);
// What xmllint says of the file as XML 1.0 ("" when it is well-formed).
QString xmlErrors(const QString& path);
// The sheet's rows as LibreOffice Calc shows them (its CSV export, cells
// formatted as shown); `error` tells what failed.
QStringList spreadsheetAsShown(const QString& path, const QString& outDir, QString& error);

// ---- word processor ---------------------------------------------------------

// Converts every file of `files` to PDF in `outDir` with one headless
// LibreOffice run (its own profile, a time limit) and returns each file's
// page count as pdfinfo reads it (-1 where none was made). `error` tells
// what failed when the converter is missing or does not finish.
std::vector<int> wordProcessorPageCounts(const QStringList& files, const QString& outDir, QString& error);
int pdfPageCount(const QString& pdf);
// The document title pdfinfo reads from a PDF ("" when it has none).
QString pdfTitle(const QString& pdf);
// The text pdftotext reads from a PDF, laid out as on the page ("" when none).
QString pdfText(const QString& pdf);
// The first page as pdftoppm draws it at `dpi` (null when it cannot).
QImage pdfFirstPage(const QString& pdf, int dpi);

// ---- terminal ------------------------------------------------------------------

// The display width of each line of a UTF-8 text file (split at "\n"),
// counted as a terminal counts: East Asian wide characters two columns,
// combining marks and format characters none (Python's unicodedata).
std::vector<int> displayWidths(const QString& path, QString& error);
// Each line of a UTF-8 text file in the order a terminal that follows the
// Unicode bidirectional algorithm shows it (fribidi), its direction
// controls removed.
QStringList bidiLines(const QString& path, QString& error);

// ---- web browser ---------------------------------------------------------

// What a headless Chromium found on an exported page, after `extraCss` (a
// font to force, say) was added to a copy of it.
struct BrowserView {
  QString error;          // why the browser gave no answer
  QStringList clipped;    // texts that some box cuts off
  QStringList links;      // every link's target as the browser resolved it
  int texts = 0;          // texts looked at
  QString fontInUse;      // the font family of the first text
  QStringList shown;      // each text as the browser renders it (innerText)
};
BrowserView viewInBrowser(const QString& htmlFile, const QString& extraCss = {});

}  // namespace readers
