#pragma once
// The report base form: a small banded report engine of our own (page header
// with company name, print date, title and rule; group headers and footers;
// detail band; page footer with the page number) laid out on QPainter pages,
// its modal preview, and the export hub (PDF, HTML, RTF, SpreadsheetML,
// plain text, GIF / JPEG / BMP images).
//
// Units: report pixels, 96 to the inch. Letter portrait is 816 x 1056.
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPrinter;
class Tdm;
struct Globini;
class TqrReportForm;
class QrLayout;
class TvelLanguage;
struct PrintJob;
struct PrintJobResult;

// ---- the report model -----------------------------------------------------

// The value of an exact number column (NUMERIC, DECIMAL) as the database's
// decimal text ("123456789012345.68"): a double would change its last digits.
struct QrDecimal {
  QString text;
};
Q_DECLARE_METATYPE(QrDecimal)

// One row of the report's data set: column name (upper case) -> value.
struct QrRow {
  QStringList names;
  QVariantList values;
  QVariant value(const QString& column) const;  // column name, any case
};
using QrDataSet = std::vector<QrRow>;

enum class QrAlign { Left, Right, Center };

// Arial at `points` (pixel-sized, so it follows the painter's scale).
QFont qrFont(double points, bool bold = false);

// A text as it prints, the same on the page and in every export: a
// character no file format or terminal carries as it is shows as its
// control picture (C0 controls, DEL) or as U+FFFD (C1 controls, U+FFFE,
// U+FFFF, a surrogate without its pair); a tab is a blank; CR LF, a lone CR
// and the line and paragraph separators break the line as "\n" does; the
// direction embeddings, overrides and isolates a line of it leaves open are
// closed at that line's end, so that they act inside the value alone.
QString qrPrintable(const QString& text);
// The lines one line of text is broken into, each printed on its own: each
// opens again the direction embeddings, overrides and isolates the lines
// before it left open, and closes at its end those it leaves open.
QStringList qrDirectionLines(QStringList lines);

// A label, data field, system-data field or line on a band.
// Its caption is a property, so that the language texts can reach it by name.
class TqrControl : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString caption MEMBER caption)
 public:
  enum class Kind { Label, DataField, SysDate, SysDateTime, SysPageNumber, SysDetailNo, Line };
  TqrControl(Kind kind, const QString& name, QObject* parent);
  Kind kind;
  QString caption;      // Label: its text; others: the text before the value
  QString field;        // DataField: the column
  QString mask;         // DataField: date-time mask (formatDateTime tokens)
  QRectF rect;          // on its band, report pixels
  QFont font;
  QrAlign align = QrAlign::Left;
  bool autoSize = false;  // width follows the text (left-aligned labels), up to the band's edge
  // A text wider than the box wraps and the band grows to hold it (others
  // below it on the band move down). Data fields always do: no value is cut.
  // A label whose text does not fit (a caption from a language file) is not
  // cut either: a box of one line first widens into the room its line leaves
  // at the band's edge (the controls right of it move along), then wraps.
  bool stretch = false;
  // The caption shows a figure from number columns (a sum), so exports may
  // keep it as a number.
  bool number = false;
  bool enabled = true;
  // Runs with the text about to print; may change it.
  std::function<void(QString&)> onPrint;
};

// A band and the controls on it.
class TqrBand : public QObject {
  Q_OBJECT
 public:
  enum class Kind { PageHeader, GroupHeader, Detail, GroupFooter, PageFooter };
  TqrBand(Kind kind, const QString& name, QObject* parent);
  Kind kind;
  double height = 0;
  QString expression;          // GroupHeader: the column that starts a group
  bool reprintOnNewPage = false;  // GroupHeader: repeated on a continuation page
  bool forceNewPage = false;   // starts a new page before it prints
  TqrBand* footer = nullptr;   // GroupHeader: its footer band
  // Before printing; set `print` false to leave the band out this time.
  std::function<void(bool& print)> beforePrint;
  std::function<void()> afterPrint;
  TqrControl* add(TqrControl::Kind kind, const QString& name, const QString& caption, QRectF rect,
                  const QFont& font, QrAlign align = QrAlign::Left);
  QList<TqrControl*> controls() const;
};

// What the pages hold after generation: text and lines at page positions.
struct QrTextItem {
  QRectF rect;
  QString text;
  QFont font;
  QrAlign align = QrAlign::Left;
  bool wrap = false;    // shown as the lines qrWrapLines makes of it within the box
  bool grows = false;   // a value: its box grows rather than cut it
  bool number = false;  // the value of a number column, shown as a plain or grouped decimal
};

// The lines a text is shown in within `width` report pixels: its own line
// breaks, then breaks at blanks, and inside a word longer than the width;
// each line carries its direction controls (qrDirectionLines).
QStringList qrWrapLines(const QString& text, const QFont& font, double width);
// The distance between two such lines.
double qrLineHeight(const QFont& font);
struct QrPage {
  std::vector<QrTextItem> texts;
  std::vector<QLineF> lines;
};

// ---- the dialogs the preview and the print roads use ------------------------

enum class ExportFormat { Pdf, Html, Rtf, Excel, Text, Gif, Jpeg, Bmp };

// The modal windows of the report roads, injected so that tests record them.
class ReportUi {
 public:
  virtual ~ReportUi() = default;
  // Shows the report's modal preview; returns when the user closes it.
  virtual void preview(TqrReportForm& report, QWidget* parent) = 0;
  // The print dialog: true when the user chose to print on `printer`.
  virtual bool choosePrinter(QPrinter& printer, QWidget* parent) = 0;
  // Sends a job to a print queue and waits for what became of it, the
  // windows kept painting (sendPrintJobWaiting, the server given
  // kPrintServerSilence to answer).
  virtual PrintJobResult sendToPrinter(const PrintJob& job, QWidget* parent);
  // The export file chooser: the format and the file name, false on cancel.
  virtual bool chooseExportFile(QWidget* parent, ExportFormat& format, QString& path) = 0;
  // Opens a generated file with the desktop's program for it.
  virtual void openFile(const QString& path) = 0;
  // Error box: error icon, OK button.
  virtual void showError(QWidget* parent, const QString& text) = 0;
};

// Marks every file this process has open (but the standard streams)
// close-on-exec, so that a program started next, such as the viewer of an
// export, does not inherit the database engine's handle on the inventory
// (which would keep it locked after the tracker ends).
void beforeStartingAViewer();

// The real windows: QDialog preview, QPrintDialog, QFileDialog,
// QDesktopServices, QMessageBox.
class DialogReportUi : public ReportUi {
 public:
  void preview(TqrReportForm& report, QWidget* parent) override;
  bool choosePrinter(QPrinter& printer, QWidget* parent) override;
  bool chooseExportFile(QWidget* parent, ExportFormat& format, QString& path) override;
  void openFile(const QString& path) override;
  void showError(QWidget* parent, const QString& text) override;
};

// ---- the base form ----------------------------------------------------------

class TqrReportForm : public QWidget {
  Q_OBJECT
 public:
  // Builds the base layout: QRBand1 (vyxlCompName, vyxlPrintedDate,
  // QRSysData1, vyxlTitle, QRShape1), QRBand2 (detail), QRBand3 (QRSysData2).
  TqrReportForm(Tdm& dm, QWidget* parent = nullptr);
  ~TqrReportForm() override;

  // Loads the language texts through qzLng: the form's title, its widgets
  // and the report's labels (captions keyed by their names).
  void FormCreate();
  // ReadSettings of the data module, then the company name caption.
  void qrreportBeforePrint();
  // Company name and title captions, before every page header.
  void QRBand1BeforePrint(bool& print);
  // F8 opens the language-text editor on this form (the preview, the only
  // window shown, passes F8 on).
  void FormKeyDown(int key);

  // Lays out every page from the data set. Runs qrreportBeforePrint and
  // every band handler; may be run again (print, export after preview).
  std::vector<QrPage> generate();
  // Draws one page onto `painter`, whose device is `pageWidth` report
  // pixels wide when `scale` is 1.
  void renderPage(const QrPage& page, QPainter& painter, double scale) const;
  QImage pageImage(const QrPage& page, double scale) const;

  // The report: paper and bands.
  double pageWidth = 816, pageHeight = 1056;
  double marginLeft = 48, marginRight = 48, marginTop = 48, marginBottom = 48;
  void setLandscape(bool landscape);
  bool landscape() const { return pageWidth > pageHeight; }
  double bandWidth() const { return pageWidth - marginLeft - marginRight; }
  QrDataSet dataSet;
  std::function<void()> afterPrint;   // qrreportAfterPrint
  // The clock of the print date (tests set it).
  std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

  TqrBand* QRBand1;     // page header
  TqrBand* QRBand2;     // detail (derived forms may give it another role)
  TqrBand* QRBand3;     // page footer
  TqrControl* vyxlCompName;
  TqrControl* vyxlPrintedDate;
  TqrControl* QRSysData1;
  TqrControl* vyxlTitle;
  TqrControl* QRShape1;
  TqrControl* QRSysData2;
  // The report's bands in print order: page header, then the group headers
  // (outer first), detail, group footers (inner first), page footer.
  QList<TqrBand*> bands;
  TqrBand* addBand(TqrBand::Kind kind, const QString& name, double height);

  Tdm& dm() { return dm_; }
  const Globini& settings() const;
  // While generate runs: the row the band being printed reads (a group
  // footer reads the last row of its group), and whether the data set is
  // past its last row (group footers at the end).
  const QrRow* currentRow() const;
  bool dataSetAtEnd() const;

  // The language component: CreateDefaultLanguageFile off, ComponentExt "vyx".
  TvelLanguage* qzLng;

  // Text of a data field for one row (mask, numbers without locale).
  QString fieldText(const TqrControl& c, const QrRow& row) const;

 private:
  Tdm& dm_;
  QrLayout* layout_ = nullptr;  // while generate runs
};

// ---- export hub ---------------------------------------------------------------

// Writes the pages in `format` to `path` (more files next to it for HTML
// and the images: name_2.ext, ... for page 2 on), all of them or none.
// Returns the files written; throws std::runtime_error when a file cannot
// be written (plat::FileSaveError: the file, the folder and the reason).
QStringList exportReport(const TqrReportForm& report, const std::vector<QrPage>& pages,
                         ExportFormat format, const QString& path);
QString exportExtension(ExportFormat format);
QString exportFilter(ExportFormat format);
// Every format the preview offers, in the order of its save dialog.
QList<ExportFormat> exportFormats();

// The format and file of an export from what the save dialog returned: an
// extension typed with the name that names an offered format chooses that
// format ("typed.html" under the PDF filter is HTML); otherwise the
// filter's format, whose extension is added.
struct ExportTarget {
  ExportFormat format;
  QString path;
};
ExportTarget exportTargetFor(const QString& typedPath, ExportFormat filterFormat);

// The pages as a PDF document titled with the report's title: the PDF
// export's content. Throws std::runtime_error when it cannot be made.
QByteArray reportPdf(const TqrReportForm& report, const std::vector<QrPage>& pages);
// The report's title as a document's or a print job's name: one line,
// printable.
QString reportDocumentTitle(const TqrReportForm& report);

// Prints the pages on `printer` as the print dialog left it: to a queue of
// the print server as one job named with the report's title, sent through
// `ui`; or into the file the dialog chose. A job the printer refused or that
// did not reach it throws std::runtime_error saying so.
void printReport(const TqrReportForm& report, const std::vector<QrPage>& pages, QPrinter& printer, ReportUi& ui,
                 QWidget* parent);

// The modal preview: page navigation, zoom, print and export through `ui`.
class TqrPreview;
std::unique_ptr<QWidget> makePreview(TqrReportForm& report, ReportUi& ui, QWidget* parent);

// The common road of the print entry points: runs `body` (which opens the
// query into the form's data set) inside the data module's shared
// transaction (started, committed and rolled back here only when it was
// inactive), shows the preview through `ui`, and shows any failure as an
// error box.
void runReport(Tdm& dm, TqrReportForm& form, ReportUi& ui, QWidget* parent,
               const std::function<void()>& openQuery);

// The rows of a query with bound values, on the data module's connection
// (run inside the caller's transaction). Throws DbError. The columns named
// in `decimals` hold exact decimals as text (NUMERIC cast to VARCHAR in the
// statement, since the driver reads NUMERIC through a double): their values
// are QrDecimal.
QrDataSet openQuery(Tdm& dm, const QString& sql, const QVariantList& args = {}, const QStringList& decimals = {});
