// The export hub: the generated pages in document and image formats.
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <stdexcept>

#include "tracker/core/qzmeldm.h"
#include "tracker/core/saved_files.h"
#include "tracker/reports/qrbaseform.h"
#include "tracker/reports/qrjpeg.h"

extern "C" {
#include <gif_lib.h>
}

namespace {

const char* kCreator = "Quarvane Ziva";

[[noreturn]] void cannotWrite(const QString& path) {
  throw std::runtime_error("Cannot write file \"" + path.toStdString() + "\".");
}

const char* kReportFile = "the report";

// Every export is saved whole or not at all.
void writeFile(const QString& path, const QByteArray& data) { saveFileWhole(path, data, kReportFile); }

// Page 1 keeps the chosen name; page n >= 2 is name_n.ext.
QString pageFile(const QString& path, size_t index) {
  if (index == 0) return path;
  const QFileInfo fi(path);
  const QString base = fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral("_%1").arg(index + 1);
  return fi.suffix().isEmpty() ? base : base + QLatin1Char('.') + fi.suffix();
}

// One line of text: the items that share a top edge, left to right.
struct TextRow {
  double top = 0;
  std::vector<const QrTextItem*> items;
};

std::vector<TextRow> rowsOf(const QrPage& page) {
  std::map<long, TextRow> byTop;
  for (const QrTextItem& t : page.texts) {
    TextRow& r = byTop[std::lround(t.rect.top())];
    r.top = t.rect.top();
    r.items.push_back(&t);
  }
  std::vector<TextRow> rows;
  for (auto& [top, r] : byTop) {
    std::sort(r.items.begin(), r.items.end(),
              [](const QrTextItem* a, const QrTextItem* b) { return a->rect.left() < b->rect.left(); });
    rows.push_back(std::move(r));
  }
  return rows;
}

QString oneLine(QString s) { return s.replace(QLatin1Char('\n'), QLatin1Char(' ')); }

// ---- PDF --------------------------------------------------------------------

// Drawn in memory, then saved whole.
void writePdf(const TqrReportForm& report, const std::vector<QrPage>& pages, const QString& path) {
  QByteArray pdf;
  try {
    pdf = reportPdf(report, pages);
  } catch (const std::runtime_error&) {
    cannotWrite(path);
  }
  writeFile(path, pdf);
}

// ---- HTML: one file per page with a page navigator --------------------------

// Arial first, then the faces with its metrics, so that a browser without
// Arial lays the texts out at the widths of the preview; Symbola for the
// pictures of control characters.
const char* kHtmlFonts = "Arial,\"Liberation Sans\",Arimo,Helvetica,Symbola,sans-serif";

// No text is cut: no box hides what overflows it. A line that comes out
// wider in the browser's font grows away from its anchor (the left edge, the
// right edge of a right-aligned figure, the centre of a centred title).
QString htmlText(const TqrReportForm& report, const QrTextItem& t) {
  QString pos;
  switch (t.align) {
    case QrAlign::Left:
      pos = QStringLiteral("left:%1px").arg(t.rect.left());
      break;
    case QrAlign::Right:
      pos = QStringLiteral("right:%1px;text-align:right").arg(report.pageWidth - t.rect.right());
      break;
    case QrAlign::Center:
      pos = QStringLiteral("left:%1px;transform:translateX(-50%);text-align:center").arg(t.rect.center().x());
      break;
  }
  QString style = QStringLiteral("%1;top:%2px;font-size:%3px").arg(pos).arg(t.rect.top()).arg(t.font.pixelSize());
  if (t.font.bold()) style += QStringLiteral(";font-weight:bold");
  // The preview's own line breaks.
  QStringList lines = t.wrap ? qrWrapLines(t.text, t.font, t.rect.width()) : QStringList{QString(t.text).replace(QLatin1Char('\n'), QLatin1Char(' '))};
  if (lines.size() > 1) style += QStringLiteral(";line-height:%1px").arg(qrLineHeight(t.font));
  for (QString& l : lines) l = l.toHtmlEscaped();
  return QStringLiteral("<div style=\"%1\">%2</div>\n").arg(style, lines.join(QStringLiteral("<br>")));
}

QStringList writeHtml(const TqrReportForm& report, const std::vector<QrPage>& pages, const QString& path) {
  const size_t n = std::max<size_t>(pages.size(), 1);
  const QString title = reportDocumentTitle(report).toHtmlEscaped();
  const QString fonts = QString::fromLatin1(kHtmlFonts);
  SavedFileSet files(path, kReportFile);  // all pages or none
  for (size_t i = 0; i < pages.size(); ++i) {
    // A file name may hold "#", "%", "?" or blanks: the link is its URL form.
    auto link = [&](size_t target, const char* symbol, bool on) {
      const QString url = QString::fromLatin1(QUrl::toPercentEncoding(QFileInfo(pageFile(path, target)).fileName()));
      return on ? QStringLiteral("<a href=\"%1\">%2</a> ").arg(url.toHtmlEscaped(), QString::fromUtf8(symbol))
                : QStringLiteral("<span>%1</span> ").arg(QString::fromUtf8(symbol));
    };
    QString h;
    h += QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n<meta name=\"generator\" content=\"%1\">\n"
                        "<title>%2</title>\n<style>\n"
                        "body{background:#ddd;font-family:%3}\n"
                        ".nav a,.nav span{font-size:24px;text-decoration:none}\n.nav span{color:#bbb}\n"
                        ".page{position:relative;background:#fff;overflow:visible}\n"
                        ".page div{position:absolute;white-space:pre;font-family:%3}\n"
                        ".page div.rule{border-top:1px solid #000;height:0}\n"
                        "</style></head>\n<body>\n")
             .arg(QString::fromLatin1(kCreator), title, fonts);
    // Symbols of Latin-1, which every text font has.
    h += QStringLiteral("<div class=\"nav\">") + link(0, "\u00AB", i > 0) + link(i ? i - 1 : 0, "&lt;", i > 0) +
         link(std::min(i + 1, n - 1), "&gt;", i + 1 < n) + link(n - 1, "\u00BB", i + 1 < n) +
         QStringLiteral(" Page %1 of %2</div>\n").arg(i + 1).arg(n);
    h += QStringLiteral("<div class=\"page\" style=\"width:%1px;height:%2px\">\n").arg(report.pageWidth).arg(report.pageHeight);
    for (const QLineF& l : pages[i].lines)
      h += QStringLiteral("<div class=\"rule\" style=\"left:%1px;top:%2px;width:%3px\"></div>\n")
               .arg(std::min(l.x1(), l.x2()))
               .arg(l.y1())
               .arg(l.length());
    for (const QrTextItem& t : pages[i].texts) h += htmlText(report, t);
    h += QStringLiteral("</div>\n</body></html>\n");
    files.add(pageFile(path, i), h.toUtf8());
  }
  return files.commit();
}

// ---- RTF: one paragraph per text line, tab stops at the columns ---------------

QByteArray rtfText(const QString& s) {
  QByteArray out;
  for (QChar c : s) {
    const ushort u = c.unicode();
    if (u == '\\' || u == '{' || u == '}') {
      out += '\\';
      out += char(u);
    } else if (u == '\n') {
      out += "\\line ";
    } else if (u < 0x80) {
      out += char(u);
    } else {
      out += "\\u" + QByteArray::number(static_cast<short>(u)) + "?";
    }
  }
  return out;
}

int twips(double px) { return static_cast<int>(std::lround(px * 15.0)); }

QByteArray num(long v) { return QByteArray::number(qlonglong(v)); }

// One row of the page's table: its top, the texts that start there and the
// rules drawn there.
struct RtfRow {
  int top = 0;  // twips from the top of the paper
  std::vector<const QrTextItem*> texts;
  std::vector<QLineF> lines;
};

std::vector<RtfRow> rtfRows(const QrPage& page) {
  std::map<int, RtfRow> byTop;
  for (const QrTextItem& t : page.texts) byTop[twips(t.rect.top())].texts.push_back(&t);
  for (const QLineF& l : page.lines) byTop[twips(l.y1())].lines.push_back(l);
  std::vector<RtfRow> rows;
  for (auto& [top, r] : byTop) {
    r.top = top;
    std::sort(r.texts.begin(), r.texts.end(),
              [](const QrTextItem* a, const QrTextItem* b) { return a->rect.left() < b->rect.left(); });
    rows.push_back(std::move(r));
  }
  return rows;
}

// Font sizes in RTF are whole half points: rounded down, so that no text
// is wider than in the preview (13 pixels are 9.75 points: 9.5, not 10).
long halfPoints(const QFont& f) { return long(std::floor(f.pixelSize() * 72.0 / 96.0 * 2 + 1e-9)); }

// The preview's own line breaks go in as line breaks, so the word
// processor need not break the lines its own way.
QByteArray rtfCellText(const QrTextItem& t) {
  const char* align = t.align == QrAlign::Right ? "\\qr" : t.align == QrAlign::Center ? "\\qc" : "\\ql";
  const QString text = t.wrap ? qrWrapLines(t.text, t.font, t.rect.width()).join(QLatin1Char('\n')) : t.text;
  return QByteArray("\\pard\\intbl") + align + "\\li0\\ri0\\sb0\\sa0{\\fs" +
         num(halfPoints(t.font)) + (t.font.bold() ? "\\b " : " ") + rtfText(text) +
         "}\\cell\n";
}

// A row of exact height: a cell per text from its left edge to its right
// (or the next text's left), blank cells between; a rule is a top border.
QByteArray rtfRow(const TqrReportForm& report, const RtfRow& row, int height) {
  struct Cell {
    int right;
    const QrTextItem* text;
    bool rule;
  };
  const int left = twips(report.marginLeft);
  const int width = twips(report.bandWidth());
  std::vector<Cell> cells;
  int x = 0;
  auto ruled = [&](int from, int to) {
    for (const QLineF& l : row.lines)
      if (twips(std::min(l.x1(), l.x2())) - left <= from && twips(std::max(l.x1(), l.x2())) - left >= to) return true;
    return false;
  };
  auto add = [&](int right, const QrTextItem* t) {
    right = std::min(std::max(right, x + 1), std::max(width, x + 1));
    cells.push_back({right, t, ruled(x, right)});
    x = right;
  };
  // A gap too narrow for a cell of its own goes to the cell before it.
  auto gapTo = [&](int from) {
    if (from <= x) return;
    if (!cells.empty() && from - x <= 60) {
      cells.back().right = x = from;
      return;
    }
    add(from, nullptr);
  };
  for (size_t i = 0; i < row.texts.size(); ++i) {
    const QrTextItem* t = row.texts[i];
    gapTo(twips(t->rect.left()) - left);
    int to = twips(t->rect.right()) - left;
    if (i + 1 < row.texts.size()) to = std::min(to, twips(row.texts[i + 1]->rect.left()) - left);
    add(to, t);
  }
  for (const QLineF& l : row.lines) {
    const int from = twips(std::min(l.x1(), l.x2())) - left, to = twips(std::max(l.x1(), l.x2())) - left;
    if (!row.texts.empty() || to <= x) continue;
    gapTo(from);
    add(to, nullptr);
  }
  // Every row as wide as the band, so that the word processor keeps one grid.
  if (x < width) add(width, nullptr);
  QByteArray r = "\\trowd\\trgaph0\\trleft0\\trrh-" + num(std::max(height, 1)) +
                 "\\trpaddl0\\trpaddr0\\trpaddt0\\trpaddb0\\trpaddfl3\\trpaddfr3\\trpaddft3\\trpaddfb3";
  for (const Cell& c : cells) r += QByteArray(c.rule ? "\\clbrdrt\\brdrs\\brdrw15" : "") + "\\clvertalt\\cellx" + num(c.right);
  r += "\n";
  for (const Cell& c : cells) r += c.text ? rtfCellText(*c.text) : QByteArray("\\pard\\intbl\\fs2\\cell\n");
  return r + "\\row\n";
}

// A word processor flows paragraphs by its own font metrics, so a report
// page laid out as paragraphs spills onto a second one. Here each page is
// a table whose rows have exact heights that add up to the page, a page
// break closes every page but the last, and the bottom margin leaves room
// for the word processor's rounding (the texts keep their places from the top).
void writeRtf(const TqrReportForm& report, const std::vector<QrPage>& pages, const QString& path) {
  const double slack = std::min(24.0, report.marginBottom);
  QByteArray r = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\n";
  r += "{\\info{\\title " + rtfText(reportDocumentTitle(report)) + "}{\\doccomm " + kCreator + "}}\n";
  r += "\\paperw" + num(twips(report.pageWidth)) + "\\paperh" + num(twips(report.pageHeight)) + "\\margl" +
       num(twips(report.marginLeft)) + "\\margr" + num(twips(report.marginRight)) + "\\margt" +
       num(twips(report.marginTop)) + "\\margb" + num(twips(report.marginBottom - slack)) +
       (report.landscape() ? "\\landscape" : "") + "\\f0\n";
  // A paragraph one point high: what closes the document and carries each page break.
  const QByteArray tiny = "\\pard\\plain\\f0\\fs2\\sb0\\sa0\\sl-20\\slmult0";
  for (size_t i = 0; i < pages.size(); ++i) {
    if (i > 0) r += tiny + "\\page\\par\n";
    const std::vector<RtfRow> rows = rtfRows(pages[i]);
    int y = twips(report.marginTop);
    for (size_t k = 0; k < rows.size(); ++k) {
      if (rows[k].top > y) r += rtfRow(report, RtfRow{y, {}, {}}, rows[k].top - y);
      int bottom = rows[k].top + 1;
      if (k + 1 < rows.size()) {
        bottom = rows[k + 1].top;
      } else {
        for (const QrTextItem* t : rows[k].texts) bottom = std::max(bottom, twips(t->rect.bottom()));
      }
      r += rtfRow(report, rows[k], bottom - rows[k].top);
      y = bottom;
    }
  }
  r += tiny + "\\par\n}\n";
  writeFile(path, r);
}

// ---- SpreadsheetML 2003 (Excel opens it): the pages one after another ---------

// Characters XML 1.0 cannot carry, not even as references, print as the
// page prints them.
QString xml(const QString& s) { return qrPrintable(s).toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("&#10;")); }

// A number cell: the figure as the report shows it without its thousands
// separators, and the format that shows it the same way ("1,500": 1500 in
// "#,##0"; "2048.5": 2048.5 in "0.0"). Texts are never made numbers here:
// only an item that shows a number column's value is one, and only when a
// spreadsheet number (a double, 15 significant digits) holds it exactly;
// a longer figure stays the text the report shows.
struct SheetNumber {
  QString value;
  QString format;
};
std::optional<SheetNumber> sheetNumber(const QrTextItem& t) {
  static const QRegularExpression shape(QStringLiteral("^-?(\\d+|\\d{1,3}(,\\d{3})+)(\\.\\d+)?$"));
  if (!t.number || !shape.match(t.text).hasMatch()) return std::nullopt;
  QString value = t.text;
  value.remove(QLatin1Char(','));
  QString digits = value;
  digits.remove(QLatin1Char('-')).remove(QLatin1Char('.'));
  while (digits.startsWith(QLatin1Char('0'))) digits.remove(0, 1);
  while (digits.endsWith(QLatin1Char('0'))) digits.chop(1);
  if (digits.size() > 15) return std::nullopt;
  const qsizetype dot = value.indexOf(QLatin1Char('.'));
  QString format = t.text.contains(QLatin1Char(',')) ? QStringLiteral("#,##0") : QStringLiteral("0");
  if (dot >= 0) format += QLatin1Char('.') + QString(value.size() - dot - 1, QLatin1Char('0'));
  return SheetNumber{value, format};
}

// The cell styles a report needs, made as its cells ask for them.
class SheetStyles {
 public:
  QString idFor(const QrTextItem& t, const QString& numberFormat) {
    const QString font = QStringLiteral("<Font ss:FontName=\"Arial\" ss:Size=\"%1\"%2/>")
                             .arg(std::round(t.font.pixelSize() * 72.0 / 96.0 * 2) / 2)
                             .arg(t.font.bold() ? QStringLiteral(" ss:Bold=\"1\"") : QString());
    const QString align = QStringLiteral("<Alignment ss:Horizontal=\"%1\" ss:Vertical=\"Top\"%2/>")
                              .arg(t.align == QrAlign::Right    ? QStringLiteral("Right")
                                   : t.align == QrAlign::Center ? QStringLiteral("Center")
                                                                : QStringLiteral("Left"))
                              .arg(t.wrap || t.text.contains(QLatin1Char('\n')) ? QStringLiteral(" ss:WrapText=\"1\"")
                                                                                  : QString());
    const QString number =
        numberFormat.isEmpty() ? QString() : QStringLiteral("<NumberFormat ss:Format=\"%1\"/>").arg(xml(numberFormat));
    const QString body = font + align + number;
    auto it = ids_.find(body);
    if (it == ids_.end()) it = ids_.emplace(body, QStringLiteral("s%1").arg(ids_.size() + 1)).first;
    return it->second;
  }
  QString xmlText() const {
    QString x = QStringLiteral("<Styles><Style ss:ID=\"Default\"><Font ss:FontName=\"Arial\" ss:Size=\"8\"/></Style>");
    for (const auto& [body, id] : ids_) x += QStringLiteral("<Style ss:ID=\"%1\">%2</Style>").arg(id, body);
    return x + QStringLiteral("</Styles>\n");
  }

 private:
  std::map<QString, QString> ids_;
};

void writeExcel(const TqrReportForm& report, const std::vector<QrPage>& pages, const QString& path) {
  // One column per distinct left edge over the whole report.
  std::vector<long> lefts;
  for (const QrPage& p : pages)
    for (const QrTextItem& t : p.texts) lefts.push_back(std::lround(t.rect.left()));
  std::sort(lefts.begin(), lefts.end());
  lefts.erase(std::unique(lefts.begin(), lefts.end()), lefts.end());
  auto column = [&](const QrTextItem& t) {
    return int(std::lower_bound(lefts.begin(), lefts.end(), std::lround(t.rect.left())) - lefts.begin());
  };
  SheetStyles styles;
  QString table;
  for (size_t c = 0; c < lefts.size(); ++c) {
    const double next = c + 1 < lefts.size() ? double(lefts[c + 1]) : report.pageWidth - report.marginRight;
    table += QStringLiteral("<Column ss:Index=\"%1\" ss:Width=\"%2\"/>\n")
                 .arg(c + 1)
                 .arg(std::max(8.0, (next - double(lefts[c])) * 0.75));
  }
  QList<int> breaks;
  int rowNo = 0;
  for (const QrPage& p : pages) {
    for (const TextRow& row : rowsOf(p)) {
      ++rowNo;
      table += QStringLiteral("<Row>");
      int lastColumn = 0;
      for (const QrTextItem* t : row.items) {
        const std::optional<SheetNumber> number = sheetNumber(*t);
        // Cell indexes must rise along a row, also for texts that share a left edge.
        lastColumn = std::max(column(*t) + 1, lastColumn + 1);
        table += QStringLiteral("<Cell ss:Index=\"%1\" ss:StyleID=\"%2\"><Data ss:Type=\"%3\">%4</Data></Cell>")
                     .arg(lastColumn)
                     .arg(styles.idFor(*t, number ? number->format : QString()),
                          number ? QStringLiteral("Number") : QStringLiteral("String"),
                          number ? number->value : xml(t->text));
      }
      table += QStringLiteral("</Row>\n");
    }
    breaks << rowNo;
  }
  if (!breaks.isEmpty()) breaks.removeLast();
  QString x;
  x += QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
      "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
      "xmlns:o=\"urn:schemas-microsoft-com:office:office\" xmlns:x=\"urn:schemas-microsoft-com:office:excel\" "
      "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n");
  x += QStringLiteral("<DocumentProperties xmlns=\"urn:schemas-microsoft-com:office:office\">"
                      "<Title>%1</Title><Subject>Report Export To Excel</Subject><Author>%2</Author>"
                      "</DocumentProperties>\n")
           .arg(xml(reportDocumentTitle(report)), QString::fromLatin1(kCreator));
  x += styles.xmlText();
  x += QStringLiteral("<Worksheet ss:Name=\"Report\">\n<Table ss:DefaultColumnWidth=\"48\" ss:DefaultRowHeight=\"13\">\n");
  x += table;
  x += QStringLiteral("</Table>\n<WorksheetOptions xmlns=\"urn:schemas-microsoft-com:office:excel\"><PageSetup>");
  if (report.landscape()) x += QStringLiteral("<Layout x:Orientation=\"Landscape\"/>");
  x += QStringLiteral("<PageMargins x:Left=\"%1\" x:Right=\"%2\" x:Top=\"%3\" x:Bottom=\"%4\"/></PageSetup></WorksheetOptions>\n")
           .arg(report.marginLeft / 96.0)
           .arg(report.marginRight / 96.0)
           .arg(report.marginTop / 96.0)
           .arg(report.marginBottom / 96.0);
  if (!breaks.isEmpty()) {
    x += QStringLiteral("<PageBreaks xmlns=\"urn:schemas-microsoft-com:office:excel\"><RowBreaks>");
    for (int b : breaks) x += QStringLiteral("<RowBreak><Row>%1</Row></RowBreak>").arg(b);
    x += QStringLiteral("</RowBreaks></PageBreaks>\n");
  }
  x += QStringLiteral("</Worksheet>\n</Workbook>\n");
  writeFile(path, x.toUtf8());
}

// ---- plain text: continuous, in the columns a terminal shows ----------------------

// East Asian wide and fullwidth characters and the emoji shown wide: two
// columns on a terminal.
bool isWide(char32_t c) {
  static const std::pair<char32_t, char32_t> wide[] = {
      {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},
      {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
      {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},
      {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
      {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},
      {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
      {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},
      {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
      {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
      {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4}, {0x17000, 0x18CFF}, {0x1AFF0, 0x1B2FF},
      {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F202},
      {0x1F210, 0x1F23B}, {0x1F240, 0x1F248}, {0x1F250, 0x1F251}, {0x1F260, 0x1F265}, {0x1F300, 0x1F320},
      {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393}, {0x1F3A0, 0x1F3CA}, {0x1F3CF, 0x1F3D3},
      {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F43E}, {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC},
      {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E}, {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A}, {0x1F595, 0x1F596},
      {0x1F5A4, 0x1F5A4}, {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC}, {0x1F6D0, 0x1F6D2},
      {0x1F6D5, 0x1F6D7}, {0x1F6DC, 0x1F6DF}, {0x1F6EB, 0x1F6EC}, {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7EB},
      {0x1F7F0, 0x1F7F0}, {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945}, {0x1F947, 0x1F9FF}, {0x1FA70, 0x1FAFF},
      {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD}};
  const auto* end = std::end(wide);
  const auto* it = std::upper_bound(std::begin(wide), end, c, [](char32_t v, const auto& r) { return v < r.first; });
  return it != std::begin(wide) && c <= std::prev(it)->second;
}

// Columns of one character: combining marks and format characters none.
int charColumns(char32_t c) {
  switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
      return 0;
    default:
      return isWide(c) ? 2 : 1;
  }
}

// The character at `i` (a surrogate pair counts as one).
char32_t charAt(QStringView s, qsizetype i) {
  if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
    return QChar::surrogateToUcs4(s[i], s[i + 1]);
  return s[i].unicode();
}

// Where the character at `i` ends, with the marks that combine with it.
qsizetype nextCluster(QStringView s, qsizetype i) {
  do i += QChar::requiresSurrogates(charAt(s, i)) ? 2 : 1;
  while (i < s.size() && charColumns(charAt(s, i)) == 0);
  return i;
}

// The columns a terminal shows `s` in.
int columnsOf(QStringView s) {
  int n = 0;
  for (qsizetype i = 0; i < s.size(); i += QChar::requiresSurrogates(charAt(s, i)) ? 2 : 1) n += charColumns(charAt(s, i));
  return n;
}

// `line` in pieces of at most `columns` columns, broken at blanks where
// there are any; a character keeps its combining marks.
QStringList wrapColumns(QString line, int columns) {
  QStringList out;
  while (columnsOf(line) > columns) {
    qsizetype fit = 0;
    int used = 0;
    for (qsizetype i = 0; i < line.size();) {
      const qsizetype next = nextCluster(line, i);
      used += columnsOf(QStringView(line).mid(i, next - i));
      if (used > columns) break;
      fit = i = next;
    }
    if (fit == 0) fit = nextCluster(line, 0);  // a wide character in a one-column room
    qsizetype cut = line.lastIndexOf(QLatin1Char(' '), fit);
    if (cut <= 0) cut = fit;
    out << line.left(cut);
    line = line.mid(cut);
    while (line.startsWith(QLatin1Char(' '))) line.remove(0, 1);
  }
  out << line;
  return out;
}

// The lines of a text as the preview breaks it; a value longer than the
// room it has in columns (up to the next text on its row) goes on over
// more lines within its column, rather than push the columns after it out
// of line.
QStringList textLines(const QrTextItem& t, int room) {
  const QStringList shown = t.wrap ? qrWrapLines(t.text, t.font, t.rect.width()) : QStringList{oneLine(t.text)};
  room = std::max(1, room);
  if (!t.grows || std::all_of(shown.begin(), shown.end(), [&](const QString& l) { return columnsOf(l) <= room; }))
    return shown;
  QStringList out;
  for (const QString& l : t.text.split(QLatin1Char('\n'))) out << qrDirectionLines(wrapColumns(l, room));
  return out;
}

// One column per 6 report pixels: the width of an average character of
// the report's fonts, so that most values keep to their columns. Columns
// are counted as a terminal shows them (a wide character takes two).
void writeText(const TqrReportForm& report, const std::vector<QrPage>& pages, const QString& path) {
  const double charWidth = 6.0, lineHeight = 15.0;
  QString out;
  for (const QrPage& p : pages) {
    double bottom = report.marginTop;  // where the texts printed so far end
    bool first = true;
    for (const TextRow& row : rowsOf(p)) {
      // Actual line spacing: each whole line of space between two rows of
      // texts is a blank line (at most three).
      const int blank = first ? 0 : int(std::max(0.0, row.top - bottom) / lineHeight);
      for (int b = 0; b < std::min(blank, 3); ++b) out += QLatin1Char('\n');
      first = false;
      QStringList block;
      std::vector<int> used;  // columns of each line of the block so far
      for (size_t i = 0; i < row.items.size(); ++i) {
        const QrTextItem* t = row.items[i];
        const double left = t->rect.left() - report.marginLeft;
        const double end = i + 1 < row.items.size() ? row.items[i + 1]->rect.left() - report.marginLeft - charWidth
                                                    : report.bandWidth();
        const QStringList lines = textLines(*t, int(std::max(t->rect.width(), end - left) / charWidth));
        if (block.size() < lines.size()) {
          block.resize(lines.size());
          used.resize(size_t(lines.size()), 0);
        }
        for (qsizetype k = 0; k < lines.size(); ++k) {
          const QString& text = lines[k];
          const int width = columnsOf(text);
          int col = int(std::lround(left / charWidth));
          if (t->align == QrAlign::Right)
            col = int(std::lround((left + t->rect.width()) / charWidth)) - width;
          else if (t->align == QrAlign::Center)
            col = int(std::lround((left + t->rect.width() / 2) / charWidth)) - width / 2;
          int& at = used[size_t(k)];
          col = std::max(col, at == 0 ? 0 : at + 1);
          block[k] += QString(col - at, QLatin1Char(' ')) + text;
          at = col + width;
        }
        bottom = std::max(bottom, t->rect.bottom());
      }
      for (QString& line : block) {
        while (line.endsWith(QLatin1Char(' '))) line.chop(1);
        out += line + QLatin1Char('\n');
      }
    }
    out += QLatin1Char('\n');
  }
  writeFile(path, out.toUtf8());
}

// ---- GIF: 256 grey levels, compressed by giflib's LZW ---------------------------

// giflib writes into memory; the file is then saved whole.
int gifOutput(GifFileType* gif, const GifByteType* bytes, int n) {
  static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), n);
  return n;
}

QByteArray gifBytes(const QImage& image, const QString& path) {
  const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
  const int w = grey.width(), h = grey.height();
  if (w > 65535 || h > 65535) cannotWrite(path);
  QByteArray data;
  int error = 0;
  GifFileType* gif = EGifOpen(&data, gifOutput, &error);
  if (!gif) throw std::runtime_error(std::string("GIF: ") + GifErrorString(error));
  GifColorType grays[256];
  for (int i = 0; i < 256; ++i) grays[i] = {GifByteType(i), GifByteType(i), GifByteType(i)};
  ColorMapObject* map = GifMakeMapObject(256, grays);  // the screen descriptor keeps a copy
  bool ok = map && EGifPutScreenDesc(gif, w, h, 8, 0, map) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
  for (int y = 0; ok && y < h; ++y)
    ok = EGifPutLine(gif, const_cast<GifPixelType*>(grey.constScanLine(y)), w) == GIF_OK;
  if (!ok) error = gif->Error;
  if (EGifCloseFile(gif, ok ? &error : nullptr) != GIF_OK) ok = false;  // frees gif either way
  GifFreeMapObject(map);
  if (!ok) throw std::runtime_error(std::string("GIF: ") + (GifErrorString(error) ? GifErrorString(error) : "error"));
  return data;
}

QByteArray bmpBytes(const QImage& image, const QString& path) {
  QBuffer bmp;
  if (!bmp.open(QIODevice::WriteOnly) || !image.save(&bmp, "BMP")) cannotWrite(path);
  return bmp.data();
}

}  // namespace

QString exportExtension(ExportFormat format) {
  switch (format) {
    case ExportFormat::Pdf: return QStringLiteral("pdf");
    case ExportFormat::Html: return QStringLiteral("html");
    case ExportFormat::Rtf: return QStringLiteral("rtf");
    case ExportFormat::Excel: return QStringLiteral("xml");
    case ExportFormat::Text: return QStringLiteral("txt");
    case ExportFormat::Gif: return QStringLiteral("gif");
    case ExportFormat::Jpeg: return QStringLiteral("jpg");
    case ExportFormat::Bmp: return QStringLiteral("bmp");
  }
  return {};
}

QString exportFilter(ExportFormat format) {
  switch (format) {
    case ExportFormat::Pdf: return QStringLiteral("PDF document (*.pdf)");
    case ExportFormat::Html: return QStringLiteral("HTML pages (*.html *.htm)");
    case ExportFormat::Rtf: return QStringLiteral("Rich text (*.rtf)");
    case ExportFormat::Excel: return QStringLiteral("Excel spreadsheet (*.xml)");
    case ExportFormat::Text: return QStringLiteral("Text (*.txt)");
    case ExportFormat::Gif: return QStringLiteral("GIF images (*.gif)");
    case ExportFormat::Jpeg: return QStringLiteral("JPEG images (*.jpg *.jpeg)");
    case ExportFormat::Bmp: return QStringLiteral("Bitmap images (*.bmp)");
  }
  return {};
}

QList<ExportFormat> exportFormats() {
  return {ExportFormat::Pdf,  ExportFormat::Html, ExportFormat::Rtf,  ExportFormat::Excel,
          ExportFormat::Text, ExportFormat::Gif,  ExportFormat::Jpeg, ExportFormat::Bmp};
}

ExportTarget exportTargetFor(const QString& typedPath, ExportFormat filterFormat) {
  const QString suffix = QFileInfo(typedPath).suffix().toLower();
  for (ExportFormat f : exportFormats())
    if (!suffix.isEmpty() && (suffix == exportExtension(f) || (f == ExportFormat::Html && suffix == QLatin1String("htm")) ||
                              (f == ExportFormat::Jpeg && suffix == QLatin1String("jpeg"))))
      return {f, typedPath};
  return {filterFormat, typedPath + QLatin1Char('.') + exportExtension(filterFormat)};
}

QString reportDocumentTitle(const TqrReportForm& report) { return oneLine(qrPrintable(report.settings().ReportTitle)); }

QByteArray reportPdf(const TqrReportForm& report, const std::vector<QrPage>& pages) {
  QBuffer pdf;
  pdf.open(QIODevice::WriteOnly);
  QPdfWriter w(&pdf);
  w.setCreator(QString::fromLatin1(kCreator));
  w.setTitle(reportDocumentTitle(report));
  w.setResolution(96);
  w.setPageLayout(QPageLayout(QPageSize(QSizeF(report.pageWidth / 96.0 * 72.0, report.pageHeight / 96.0 * 72.0),
                                        QPageSize::Point),
                              QPageLayout::Portrait, QMarginsF()));
  QPainter p;
  if (!p.begin(&w)) throw std::runtime_error("The PDF document could not be started.");
  for (size_t i = 0; i < pages.size(); ++i) {
    if (i > 0) w.newPage();
    report.renderPage(pages[i], p, 1.0);
  }
  if (!p.end()) throw std::runtime_error("The PDF document could not be finished.");
  return pdf.data();
}

QStringList exportReport(const TqrReportForm& report, const std::vector<QrPage>& pages, ExportFormat format,
                         const QString& path) {
  switch (format) {
    case ExportFormat::Pdf:
      writePdf(report, pages, path);
      return {path};
    case ExportFormat::Html:
      return writeHtml(report, pages, path);
    case ExportFormat::Rtf:
      writeRtf(report, pages, path);
      return {path};
    case ExportFormat::Excel:
      writeExcel(report, pages, path);
      return {path};
    case ExportFormat::Text:
      writeText(report, pages, path);
      return {path};
    case ExportFormat::Gif:
    case ExportFormat::Jpeg:
    case ExportFormat::Bmp: {
      SavedFileSet files(path, kReportFile);  // all pages or none
      for (size_t i = 0; i < pages.size(); ++i) {
        const QString file = pageFile(path, i);
        const QImage img = report.pageImage(pages[i], 1.0);
        files.add(file, format == ExportFormat::Jpeg ? jpegBytes(img, 90, true)
                        : format == ExportFormat::Gif ? gifBytes(img, file)
                                                      : bmpBytes(img, file));
      }
      return files.commit();
    }
  }
  return {};
}
