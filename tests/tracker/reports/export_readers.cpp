/*
 * Reads back what the exporters wrote so that tests can check it as a user would see it.
 * SpreadsheetML is parsed here into rows of cells, and each cell can render its number as the
 * sheet would show it. Every other check is handed to an external program through `run`, which
 * looks the program up on the search path, enforces a time limit and turns any failure into an
 * error message. Failures come back as empty results, -1 counts or an `error` text rather than
 * exceptions. `viewInBrowser` injects a script into a copy of the page and reads the JSON that the
 * script leaves in the rendered DOM.
 */
#include "tests/tracker/reports/export_readers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>
#include <cmath>
#include <optional>

namespace readers {

namespace {

// A missing or unreadable file gives an empty array, which callers cannot tell from an empty file.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs `program`; false when it is missing, fails or outlasts `seconds`.
bool run(const QString& program, const QStringList& args, int seconds, QByteArray* out, QString& error) {
  // An empty result means the program is not on the search path.
  const QString exe = QStandardPaths::findExecutable(program);
  if (exe.isEmpty()) {
    error = program + QStringLiteral(" is not installed");
    return false;
  }
  QProcess p;
  p.start(exe, args);
  if (!p.waitForFinished(seconds * 1000)) {
    // After a timeout the process is killed and given up to 5 s to end, so that it is gone before
    // the QProcess object is destroyed.
    p.kill();
    p.waitForFinished(5000);
    error = program + QStringLiteral(" did not finish within %1 s").arg(seconds);
    return false;
  }
  // Output is captured even when the exit turns out to have failed; the error keeps only the last
  // 2000 bytes of stderr.
  if (out) *out = p.readAllStandardOutput();
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    error = program + QStringLiteral(" failed: ") + QString::fromUtf8(p.readAllStandardError().right(2000));
    return false;
  }
  return true;
}

}  // namespace

// ---- SpreadsheetML -------------------------------------------------------------

QString SheetCell::shown() const {
  // Only Number cells are formatted; every other type shows its raw text.
  if (type != QLatin1String("Number")) return data;
  bool ok = false;
  const double v = data.toDouble(&ok);
  if (!ok) return QStringLiteral("#VALUE!");
  // The formats a spreadsheet program applies here: "0", "#,##0", either
  // with ".0", ".00", ...; without one it shows 15 significant digits.
  if (format.isEmpty() || format == QLatin1String("General")) return QString::number(v, 'g', 15);
  const qsizetype dot = format.indexOf(QLatin1Char('.'));
  // The digits after the first dot: "#,##0.00" has its dot at index 5 and a size of 8, so 2
  // decimals.
  const int decimals = dot < 0 ? 0 : int(format.size() - dot - 1);
  // A spreadsheet number keeps 15 significant digits.
  QString digits = QString::number(std::abs(QString::number(v, 'g', 15).toDouble()), 'f', decimals);
  if (format.startsWith(QLatin1String("#,##0"))) {
    const qsizetype end = digits.contains(QLatin1Char('.')) ? digits.indexOf(QLatin1Char('.')) : digits.size();
    // Commas go every three digits leftward from the end of the integer part: "1234567.50" has end
    // 7, gets commas at 4 then 1, and becomes "1,234,567.50". The `i > 0` condition prevents a
    // leading comma.
    for (qsizetype i = end - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(','));
  }
  // The sign goes on last, so a comma never follows the minus.
  return v < 0 ? QLatin1Char('-') + digits : digits;
}

// A single streaming pass. Styles seen so far map their IDs to number formats, and a cell only
// picks up a format whose Style came before it. Rows and cells are collected only inside a Table.
Sheet readSpreadsheet(const QString& path) {
  Sheet sheet;
  QXmlStreamReader x(readAll(path));
  std::map<QString, QString> formats;  // style ID -> number format
  QString style;
  bool inTable = false;
  while (!x.atEnd()) {
    x.readNext();
    // Checked before the start-element filter, since that filter skips end elements.
    if (x.isEndElement() && x.name() == QLatin1String("Table")) inTable = false;
    if (!x.isStartElement()) continue;
    if (x.name() == QLatin1String("Table")) inTable = true;
    // Outside a Table, only style definitions matter.
    if (!inTable && x.name() != QLatin1String("Style") && x.name() != QLatin1String("NumberFormat")) continue;
    const auto a = x.attributes();
    // Remembered so that the NumberFormat nested in this Style is filed under its ID.
    if (x.name() == QLatin1String("Style")) style = a.value(QStringLiteral("ss:ID")).toString();
    if (x.name() == QLatin1String("NumberFormat")) formats[style] = a.value(QStringLiteral("ss:Format")).toString();
    if (x.name() == QLatin1String("Row")) sheet.rows.emplace_back();
    if (x.name() == QLatin1String("Cell")) {
      SheetCell c;
      const auto& row = sheet.rows.back();
      // An explicit ss:Index wins; otherwise the cell sits one past the previous cell in the row,
      // and the first cell is column 1. Cells with Index 3 and then none are columns 3 and 4.
      c.column = a.hasAttribute(QStringLiteral("ss:Index")) ? a.value(QStringLiteral("ss:Index")).toInt()
                                                            : (row.empty() ? 1 : row.back().column + 1);
      const QString id = a.value(QStringLiteral("ss:StyleID")).toString();
      // An unknown or missing style leaves the format empty, which `shown` treats as General.
      c.format = formats.count(id) ? formats[id] : QString();
      sheet.rows.back().push_back(c);
    }
    if (x.name() == QLatin1String("Data")) {
      SheetCell& c = sheet.rows.back().back();
      c.type = a.value(QStringLiteral("ss:Type")).toString();
      // Reads the text up to the end of the Data element.
      c.data = x.readElementText();
    }
  }
  // Rows read before the parse error are kept alongside the message.
  if (x.hasError()) sheet.error = x.errorString();
  return sheet;
}

QString xmlErrors(const QString& path) {
  QString error;
  // An empty result means the file is well-formed XML; otherwise it is the tool's message.
  return run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path}, 60, nullptr, error) ? QString() : error;
}

QStringList spreadsheetAsShown(const QString& path, const QString& outDir, QString& error) {
  // A throwaway user profile, removed when this object goes out of scope, so the conversion never
  // uses the user's own.
  QTemporaryDir profile;
  // Comma-separated UTF-8 with every cell's text as the sheet shows it.
  const QStringList args = {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                            QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                            QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true"),
                            QStringLiteral("--outdir"), outDir, path};
  if (!run(QStringLiteral("soffice"), args, 240, nullptr, error)) return {};
  // The converter names its output after the input's complete base name, with a .csv extension, in
  // outDir.
  const QString csv = outDir + QLatin1Char('/') + QFileInfo(path).completeBaseName() + QStringLiteral(".csv");
  if (!QFileInfo::exists(csv)) {
    error = QStringLiteral("LibreOffice made no ") + csv;
    return {};
  }
  // A file ending in a newline yields a final empty element.
  return QString::fromUtf8(readAll(csv)).split(QLatin1Char('\n'));
}

// ---- word processor ---------------------------------------------------------------

QString pdfText(const QString& pdf) {
  QByteArray out;
  QString error;
  // "-" sends the text to stdout. A failure gives an empty string, the same as a PDF with no text.
  if (!run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}, 60, &out, error)) return {};
  return QString::fromUtf8(out);
}

QImage pdfFirstPage(const QString& pdf, int dpi) {
  QTemporaryDir dir;
  QString error;
  const QString base = dir.filePath(QStringLiteral("page"));
  // With -singlefile the page is written to base + ".png" with no page-number suffix. On failure a
  // null image is returned.
  if (!run(QStringLiteral("pdftoppm"),
           {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
            QStringLiteral("1"), QStringLiteral("-singlefile"), QStringLiteral("-png"), pdf, base},
           60, nullptr, error))
    return {};
  return QImage(base + QStringLiteral(".png"));
}

namespace {

// A field of what pdfinfo says of a PDF ("Pages", "Title"); none when it
// cannot tell.
std::optional<QString> pdfInfo(const QString& pdf, const QString& field) {
  QByteArray out;
  QString error;
  // No value when the file is missing or the tool fails; an empty string when the tool ran but
  // printed no such field.
  if (!QFileInfo::exists(pdf) || !run(QStringLiteral("pdfinfo"), {pdf}, 60, &out, error)) return std::nullopt;
  // The field name goes into the pattern unescaped, so callers pass plain names.
  const auto m = QRegularExpression(QStringLiteral("^") + field + QStringLiteral(":[ \\t]*(.*)$"),
                                    QRegularExpression::MultilineOption)
                     .match(QString::fromUtf8(out));
  return m.hasMatch() ? std::optional<QString>(m.captured(1).trimmed()) : QString();
}

}  // namespace

int pdfPageCount(const QString& pdf) {
  const std::optional<QString> pages = pdfInfo(pdf, QStringLiteral("Pages"));
  bool ok = false;
  // -1 when pdfinfo fails, the field is missing or its value is not an integer.
  const int n = pages ? pages->toInt(&ok) : -1;
  return ok ? n : -1;
}

// Every failure reads as an empty title.
QString pdfTitle(const QString& pdf) { return pdfInfo(pdf, QStringLiteral("Title")).value_or(QString()); }

std::vector<int> wordProcessorPageCounts(const QStringList& files, const QString& outDir, QString& error) {
  // Every file starts at -1. One conversion run handles all the files; if it fails, all stay -1.
  std::vector<int> pages(size_t(files.size()), -1);
  QTemporaryDir profile;
  QStringList args = {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                      QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                      QStringLiteral("pdf"), QStringLiteral("--outdir"), outDir};
  args << files;
  if (!run(QStringLiteral("soffice"), args, 240, nullptr, error)) return pages;
  for (qsizetype i = 0; i < files.size(); ++i)
    pages[size_t(i)] = pdfPageCount(outDir + QLatin1Char('/') + QFileInfo(files[i]).completeBaseName() + ".pdf");
  return pages;
}

// ---- terminal ------------------------------------------------------------------

std::vector<int> displayWidths(const QString& path, QString& error) {
  // Combining marks and categories Mn, Me and Cf count 0, wide and fullwidth characters 2, all
  // else 1, so "a" followed by a CJK ideograph counts 3. newline='' keeps carriage returns as
  // characters.
  const char* script = R"(
import sys, unicodedata
def width(c):
    if unicodedata.combining(c) or unicodedata.category(c) in ('Mn', 'Me', 'Cf'):
        return 0
    return 2 if unicodedata.east_asian_width(c) in ('W', 'F') else 1
for line in open(sys.argv[1], encoding='utf-8', newline='').read().split('\n'):
    print(sum(width(c) for c in line))
)";
  QByteArray out;
  std::vector<int> widths;
  if (!run(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script), path}, 60, &out, error))
    return widths;
  QList<QByteArray> lines = out.split('\n');
  lines.removeLast();  // after the last line's end
  // A line that is not a number becomes 0.
  for (const QByteArray& l : lines) widths.push_back(l.toInt());
  return widths;
}

QStringList bidiLines(const QString& path, QString& error) {
  QByteArray out;
  // The lines come back as the bidi tool reorders them for display, with explicit marks removed
  // and no padding or line breaking added.
  if (!run(QStringLiteral("fribidi"),
           {QStringLiteral("--clean"), QStringLiteral("--nopad"), QStringLiteral("--nobreak"), path}, 60, &out, error))
    return {};
  return QString::fromUtf8(out).split(QLatin1Char('\n'));
}

// ---- web browser ---------------------------------------------------------------

namespace {

// Added at the end of the page: every text of the page, whether an
// enclosing box with hidden overflow cuts it, and every link's target.
const char* kProbe = R"(<script>
(() => {
  const clipped = [], links = [], shown = [];
  const texts = [...document.querySelectorAll('.page div')].filter(d => d.textContent.trim() !== '');
  for (const d of texts) {
    shown.push(d.innerText);
    const r = document.createRange();
    r.selectNodeContents(d);
    const t = r.getBoundingClientRect();
    for (let a = d; a && a !== document.body; a = a.parentElement) {
      const s = getComputedStyle(a);
      if (s.overflowX === 'visible' && s.overflowY === 'visible') continue;
      const b = a.getBoundingClientRect();
      if (t.left < b.left - 0.5 || t.right > b.right + 0.5 || t.top < b.top - 0.5 || t.bottom > b.bottom + 0.5) {
        clipped.push(d.textContent);
        break;
      }
    }
  }
  for (const a of document.querySelectorAll('a[href]')) links.push(a.href);
  const font = texts.length ? getComputedStyle(texts[0]).fontFamily : '';
  const pre = document.createElement('pre');
  pre.id = 'qz-probe';
  pre.textContent = JSON.stringify({clipped, links, shown, texts: texts.length, font});
  document.body.appendChild(pre);
})();
</script>)";

// "&amp;" goes last, so "&amp;lt;" becomes "&lt;" rather than "<".
QString htmlUnescape(QString s) {
  s.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
  s.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
  s.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
  s.replace(QStringLiteral("&nbsp;"), QString(QChar(0xA0)));
  s.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
  return s;
}

}  // namespace

// Injects the probe and optional CSS into a copy of the page, renders the copy headless and parses
// the probe's JSON out of the dumped DOM.
BrowserView viewInBrowser(const QString& htmlFile, const QString& extraCss) {
  BrowserView view;
  QString page = QString::fromUtf8(readAll(htmlFile));
  if (page.isEmpty()) {
    view.error = QStringLiteral("cannot read ") + htmlFile;
    return view;
  }
  // The last closing body tag, so the probe runs after all of the page's own content.
  const qsizetype end = page.lastIndexOf(QStringLiteral("</body>"));
  if (end < 0) {
    view.error = QStringLiteral("no </body> in ") + htmlFile;
    return view;
  }
  page.insert(end, QString::fromLatin1(kProbe));
  // Inserted at the same spot after the probe, so the style lands before it and applies before the
  // probe measures.
  if (!extraCss.isEmpty()) page.insert(end, QStringLiteral("<style>") + extraCss + QStringLiteral("</style>"));
  // Beside the page, so that its relative links resolve as the page's own do.
  const QString copy = QFileInfo(htmlFile).path() + QStringLiteral("/.probe-") + QFileInfo(htmlFile).fileName();
  {
    QFile f(copy);
    if (!f.open(QIODevice::WriteOnly) || f.write(page.toUtf8()) < 0) {
      view.error = QStringLiteral("cannot write ") + copy;
      return view;
    }
  }
  QTemporaryDir profile;
  QByteArray out;
  const bool ok = run(QStringLiteral("chromium"),
                      {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                       QStringLiteral("--no-first-run"), QStringLiteral("--disable-background-networking"),
                       QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                       QStringLiteral("--user-data-dir=") + profile.path(), QStringLiteral("--dump-dom"),
                       QUrl::fromLocalFile(copy).toString(QUrl::FullyEncoded)},
                      90, &out, view.error);
  // The copy is removed whether or not the browser succeeded.
  QFile::remove(copy);
  if (!ok) return view;
  // Lazy, so the match stops at the probe's own closing tag.
  const auto m = QRegularExpression(QStringLiteral("<pre id=\"qz-probe\">(.*?)</pre>"),
                                    QRegularExpression::DotMatchesEverythingOption)
                     .match(QString::fromUtf8(out));
  if (!m.hasMatch()) {
    view.error = QStringLiteral("the page's probe gave no answer");
    return view;
  }
  // The DOM dump escapes the pre's text, so it is unescaped first. Invalid JSON gives an empty
  // object: empty lists and zero texts, with no error set.
  const QJsonObject o = QJsonDocument::fromJson(htmlUnescape(m.captured(1)).toUtf8()).object();
  for (const auto& v : o.value(QStringLiteral("clipped")).toArray()) view.clipped << v.toString();
  for (const auto& v : o.value(QStringLiteral("links")).toArray()) view.links << v.toString();
  for (const auto& v : o.value(QStringLiteral("shown")).toArray()) view.shown << v.toString();
  view.texts = o.value(QStringLiteral("texts")).toInt();
  view.fontInUse = o.value(QStringLiteral("font")).toString();
  return view;
}

}  // namespace readers
