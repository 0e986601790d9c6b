// Each export opened by the program or reader people use for it shows what
// the preview shows: the same texts and numbers, the same pages, links that
// work, nothing cut. Also the preview's own layout of long values.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <set>

#include "platform/registry.h"
#include "support/case_names.h"
#include "tests/tracker/core/db_fixture.h"
#include "tests/tracker/qrtest_util.h"
#include "tests/tracker/reports/export_readers.h"
#include "tests/tracker/reports/sample_reports.h"

namespace {

using qrsample::Report;
using qrtest::lines;
using qrtest::readAll;

// Each parameterised suite below runs once for each of these reports.
const Report kAllReports[] = {Report::Properties, Report::Licences, Report::Summary, Report::OSSummary};

const char* titleOf(Report r) {
  switch (r) {
    case Report::Properties: return kComputerPropertiesTitle;
    case Report::Licences: return kLicenceReportTitle;
    case Report::Summary: return kComputerSummaryTitle;
    case Report::OSSummary: return kOSSummaryTitle;
  }
  // Reached only for a value outside the four reports.
  return "";
}

// The sample reports, no database.
class ExportReaders : public qrtest::NoDatabaseTest {
 protected:
  std::unique_ptr<TqrReportForm> report(Report r, int rows) {
    // The title is set before the form is built and the clock is fixed, so the printed date and
    // every page are the same on each run.
    g_.ReportTitle = QString::fromLatin1(titleOf(r));
    auto form = qrsample::make(*dm_, r, rows);
    form->now = qrtest::fixedNow;
    return form;
  }
};

// ---- the preview's layout -------------------------------------------------------

// A company name of the 200 characters its box takes.
const QString kLongCompany = QStringLiteral("Northern Regional Health and Social Care Partnership Trust, ") +
                             QStringLiteral("Department of Information Technology Infrastructure and Desktop ") +
                             QStringLiteral("Services, Asset Management and Licence Compliance Office (East)");

class ReportLayout : public ExportReaders, public ::testing::WithParamInterface<Report> {};

// Every text of every page lies on the paper, shows whole in its box (the
// lines the preview breaks it into each fit, and the box holds them all),
// and overlaps no other text.
void expectWholeAndApart(const TqrReportForm& form, const std::vector<QrPage>& pages) {
  // The printable area: from the left and top margins, one band wide, and the page height less
  // both margins.
  const QRectF paper(form.marginLeft, form.marginTop, form.bandWidth(),
                     form.pageHeight - form.marginTop - form.marginBottom);
  for (size_t p = 0; p < pages.size(); ++p) {
    const auto& texts = pages[p].texts;
    for (size_t i = 0; i < texts.size(); ++i) {
      const QrTextItem& t = texts[i];
      const std::string what = "page " + std::to_string(p + 1) + ": " + t.text.toStdString();
      // Shrinking the box by half a point on each side lets a box that meets the paper's edge
      // within rounding still count as inside.
      EXPECT_TRUE(paper.contains(t.rect.adjusted(0.5, 0.5, -0.5, -0.5))) << what;
      // Wrapped texts are split exactly as the preview splits them; other texts are drawn as one
      // line.
      const QStringList shown = t.wrap ? qrWrapLines(t.text, t.font, t.rect.width()) : QStringList{t.text};
      // Spaces and line breaks are dropped on both sides because wrapping may remove a space at a
      // break; what must match is every other character. For example "ab cd" wrapped into "ab" and
      // "cd" gives "abcd" on both sides.
      EXPECT_EQ(shown.join(QString()).remove(QLatin1Char(' ')), QString(t.text).remove(QLatin1Char(' ')).remove(QLatin1Char('\n')))
          << what;
      const QFontMetricsF fm(t.font);
      // The 0.01 allows for floating-point rounding of the measured width.
      for (const QString& l : shown) EXPECT_LE(fm.horizontalAdvance(l), t.rect.width() + 0.01) << what;
      // The box must be tall enough for all the lines: three lines of a font whose line height is
      // 10 need a box at least 30 high.
      EXPECT_LE(double(shown.size()) * qrLineHeight(t.font), t.rect.height() + 0.01) << what;
      // Each pair is compared once (j below i); shrinking one box by half a point lets two boxes
      // that only share an edge pass.
      for (size_t j = 0; j < i; ++j)
        EXPECT_FALSE(t.rect.adjusted(0.5, 0.5, -0.5, -0.5).intersects(texts[j].rect))
            << what << " overlaps " << texts[j].text.toStdString();
    }
  }
}

TEST_P(ReportLayout, EveryTextIsWholeOnThePageAndNoTwoTextsOverlap) {
  // The longest company name the box allows, so the heading is at its widest.
  g_.ReportCompanyName = kLongCompany.left(200);
  auto form = report(GetParam(), 40);
  expectWholeAndApart(*form, form->generate());
}

// The name generator gives each instance its report's name instead of an index.
INSTANTIATE_TEST_SUITE_P(AllReports, ReportLayout, ::testing::ValuesIn(kAllReports),
                         [](const auto& info) { return std::string(qrsample::reportName(info.param)); });

// Every label of the four reports in another language, longer than the
// English its box was made for (keys match in any case: lblos is also the
// OS summary's lblOS).
const char* const kTranslatedCaptions =
    "[caption]\n"
    "vyxlPrintedDate=Дата печати отчёта :\n"
    "lblmachinename=Идентификация компьютера\nlblassettag=Инвентарный номер\nlblserialno=Серийный номер\n"
    "lblipaddress=Сетевой адрес (IP)\nlblos=Операционная система\nlblramtot=Оперативная память\n"
    "lbllastaudit=Последняя проверка\nlblwkgroup=Рабочая группа\nlblSection=Раздел отчёта\n"
    "lbldetailno=Позиция\nlblpagtot=Файл подкачки всего (МБ)\nlblvirtot=Виртуальная память всего (МБ)\n"
    "lblpcount=Количество прочих периферийных устройств\n"
    "lblItem=Позиция\nlblSoftware=Программное обеспечение\nlblLicences=Количество купленных лицензий\n"
    "lblInstalled=Всего установлено на компьютерах\n";

class TranslatedLayout : public ReportLayout {
 protected:
  void SetUp() override {
    ReportLayout::SetUp();
    // The language file goes under the test's own folder before each test, so every report is
    // built with the longer captions.
    QDir().mkpath(file("language"));
    QFile f(file("language/english.lng"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file is closed when f goes out of scope at the end of SetUp, before the test body builds
    // a report.
    f.write(kTranslatedCaptions);
  }
};

// A caption from a language file shows whole: its box widens into the room
// its line has, or the text wraps and the band grows; nothing overlaps.
TEST_P(TranslatedLayout, EveryCaptionIsWholeAndOverlapsNothing) {
  auto form = report(GetParam(), 40);
  expectWholeAndApart(*form, form->generate());
}

INSTANTIATE_TEST_SUITE_P(AllReports, TranslatedLayout, ::testing::ValuesIn(kAllReports),
                         [](const auto& info) { return std::string(qrsample::reportName(info.param)); });

TEST_F(ExportReaders, ATranslatedGroupCaptionIsWholeInThePdf) {
  QDir().mkpath(file("language"));
  QFile f(file("language/english.lng"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // A caption with its own trailing colon, to see that it and its value end up together on one
  // line of the PDF's text.
  f.write("[caption]\nlblOS=Операционная система:\n");
  f.close();
  auto form = report(Report::OSSummary, 4);
  // The PDF export is expected to write exactly one file.
  const QStringList files = exportReport(*form, form->generate(), ExportFormat::Pdf, file("os.pdf"));
  ASSERT_EQ(files.size(), 1);
  const QString text = readers::pdfText(files[0]);
  // An empty result means pdftotext is missing or read nothing, which is reported apart from a
  // wrong text.
  ASSERT_FALSE(text.isEmpty()) << "pdftotext (poppler-utils) gave nothing";
  EXPECT_TRUE(text.contains(QStringLiteral("Операционная система: Debian GNU/Linux 12 (bookworm)"))) << text.toStdString();
}

// ---- spreadsheet ---------------------------------------------------------------

// The headings whose columns hold figures of number columns.
const std::map<Report, std::set<QString>> kNumberColumns = {
    {Report::Properties, {}},
    {Report::Licences, {"No Of Purchased Licenses", "Total Installed Base"}},
    {Report::Summary, {"Total RAM(MB)", "Total Page(MB)", "Total Virtual(MB)", "Other Peripheral Count"}},
    {Report::OSSummary, {"Total RAM(MB)", "Total Page(MB)", "Total Virtual(MB)", "Other Peripheral Count"}}};

class SpreadsheetExport : public ExportReaders, public ::testing::WithParamInterface<Report> {};

TEST_P(SpreadsheetExport, EveryCellShowsThePreviewTextAndOnlyNumberColumnsAreNumbers) {
  auto form = report(GetParam(), 40);
  const std::vector<QrPage> pages = form->generate();
  exportReport(*form, pages, ExportFormat::Excel, file("r.xml"));
  const readers::Sheet sheet = readers::readSpreadsheet(file("r.xml"));
  ASSERT_TRUE(sheet.error.isEmpty()) << sheet.error.toStdString();

  std::vector<std::string> preview;
  // The preview's lines of all pages in order; each sheet row must match one of them.
  for (const QrPage& p : pages)
    for (const std::string& l : lines(p)) preview.push_back(l);
  std::vector<std::string> shown;
  std::set<int> numberColumns;
  int numbers = 0;
  for (const auto& row : sheet.rows) {
    std::string line;
    bool heading = false;
    for (const readers::SheetCell& c : row) {
      const QString text = c.shown().replace(QLatin1Char('\n'), QLatin1Char(' '));
      // Cells are joined with "|" so a whole sheet row compares as one string with a preview line.
      line += (line.empty() ? "" : "|") + text.toStdString();
      // A cell showing a number column's heading records its column and marks its row as a heading
      // row.
      if (kNumberColumns.at(GetParam()).count(text)) {
        numberColumns.insert(c.column);
        heading = true;
      }
    }
    shown.push_back(line);
    // A cell under a number column's heading is a Number, every other a String.
    for (size_t i = 0; !heading && i < row.size(); ++i) {
      const readers::SheetCell& c = row[i];
      const bool underNumberHeading = numberColumns.count(c.column) > 0;
      EXPECT_EQ(c.type.toStdString(), underNumberHeading ? "Number" : "String")
          << "row " << shown.size() << ": " << line << " cell " << c.data.toStdString();
      numbers += c.type == QLatin1String("Number");
    }
  }
  // As many sheet rows as preview lines, then each pair equal in order.
  ASSERT_EQ(shown.size(), preview.size());
  for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], preview[i]) << "row " << i + 1;
  // Every heading of the report's number columns was found.
  EXPECT_EQ(numberColumns.size(), kNumberColumns.at(GetParam()).size());
  if (!numberColumns.empty()) {
    // 40 data rows, so a report with number columns should give more than 40 Number cells.
    EXPECT_GT(numbers, 40);
  }
}

INSTANTIATE_TEST_SUITE_P(AllReports, SpreadsheetExport, ::testing::ValuesIn(kAllReports),
                         [](const auto& info) { return std::string(qrsample::reportName(info.param)); });

TEST_F(ExportReaders, SpreadsheetKeepsTextsThatLookLikeNumbersAndGroupsThousands) {
  struct Want {
    Report report;
    const char* shown;
    const char* type;
    const char* data;
  };
  // Leading zeros, a 20-digit serial that a double cannot hold exactly and a trailing zero must
  // stay Strings; a Number's data stays plain while its shown text goes through the format, as
  // 1500 shows as "1,500".
  const Want cases[] = {{Report::Properties, "000123", "String", "000123"},                               // asset tag
                        {Report::Properties, "12345678901234567890", "String", "12345678901234567890"},  // serial
                        {Report::Properties, "0.270", "String", "0.270"},                                // version
                        {Report::Summary, "000123", "String", "000123"},                                 // computer
                        {Report::Summary, "134217727.99", "Number", "134217727.99"},
                        {Report::Summary, "2048.5", "Number", "2048.5"},
                        {Report::Licences, "1,500", "Number", "1500"}};
  for (const Want& w : cases) {
    auto form = report(w.report, 40);
    const QString path = file(QStringLiteral("%1.xml").arg(qrsample::reportName(w.report)));
    exportReport(*form, form->generate(), ExportFormat::Excel, path);
    const readers::Sheet sheet = readers::readSpreadsheet(path);
    bool found = false;
    for (const auto& row : sheet.rows)
      for (const readers::SheetCell& c : row)
        if (c.shown() == QLatin1String(w.shown) && !found) {
          found = true;
          EXPECT_EQ(c.type.toStdString(), w.type) << w.shown;
          EXPECT_EQ(c.data.toStdString(), w.data) << w.shown;
        }
    EXPECT_TRUE(found) << qrsample::reportName(w.report) << " shows no cell " << w.shown;
  }
}

// Characters no file format carries as they are print the same way in the
// preview and in every export, which the readers then take.
TEST_F(ExportReaders, CharactersNoFileCarriesPrintTheSameInEveryExport) {
  struct Case {
    QString value;
    QString shown;
  };
  // Tab becomes a space, NUL the visible symbol U+2400, C1 controls and noncharacters U+FFFD, each
  // unpaired surrogate U+FFFD, while a real surrogate pair is kept whole.
  const Case cases[] = {
      {QStringLiteral("a\tb"), QStringLiteral("a b")},
      {QStringLiteral("nul") + QChar(0) + QStringLiteral("x"), QStringLiteral("nul\u2400x")},
      {QStringLiteral("c1\u0085\u009bx"), QStringLiteral("c1\uFFFD\uFFFDx")},
      {QStringLiteral("non\uFFFE\uFFFFx"), QStringLiteral("non\uFFFD\uFFFDx")},
      {QStringLiteral("lone") + QChar(0xD800) + QStringLiteral("x") + QChar(0xDC00), QStringLiteral("lone\uFFFDx\uFFFD")},
      {QStringLiteral("pair\U0001F600"), QStringLiteral("pair\U0001F600")},
  };
  for (const Case& c : cases) EXPECT_EQ(qrPrintable(c.value), c.shown) << c.shown.toStdString();
  // CR LF, a lone CR and the line and paragraph separators all become one "\n".
  EXPECT_EQ(qrPrintable(QStringLiteral("a\r\nb\rc\u2028d\u2029e")), QStringLiteral("a\nb\nc\nd\ne"));

  auto form = report(Report::Summary, 6);
  // The report has six rows, one for each case, each case in the first column.
  for (size_t i = 0; i < std::size(cases); ++i) form->dataSet[i].values[0] = cases[i].value;
  // A title holding U+0001 also has to come through the exports without breaking them.
  g_.ReportTitle = QStringLiteral("Title\x01");
  const std::vector<QrPage> pages = form->generate();
  std::set<QString> shown;
  for (const QrTextItem& t : pages[0].texts) shown.insert(t.text);
  // Each printable form must appear exactly once among the first page's texts.
  for (const Case& c : cases) EXPECT_EQ(shown.count(c.shown), 1u) << c.shown.toStdString();
  exportReport(*form, pages, ExportFormat::Excel, file("r.xml"));
  // xmllint prints nothing for well-formed XML 1.0, so any output is a failure.
  EXPECT_EQ(readers::xmlErrors(file("r.xml")).toStdString(), "");
  std::set<QString> cells;
  for (const auto& row : readers::readSpreadsheet(file("r.xml")).rows)
    for (const readers::SheetCell& cell : row) cells.insert(cell.data);
  // The cells' Data text is compared, not their shown text, so the file itself carries the
  // printable form.
  for (const Case& c : cases) EXPECT_EQ(cells.count(c.shown), 1u) << c.shown.toStdString();
  exportReport(*form, pages, ExportFormat::Text, file("r.txt"));
  const QString text = QString::fromUtf8(readAll(file("r.txt")));
  // The text export must hold the same printable forms as the preview.
  for (const Case& c : cases) EXPECT_TRUE(text.contains(c.shown)) << c.shown.toStdString();
}

// ---- direction controls ----------------------------------------------------------

// The embeddings, overrides and isolates of the bidirectional algorithm.
const QString LRE = QStringLiteral("\u202A"), RLE = QStringLiteral("\u202B"), PDF = QStringLiteral("\u202C"),
              LRO = QStringLiteral("\u202D"), RLO = QStringLiteral("\u202E"), LRI = QStringLiteral("\u2066"),
              RLI = QStringLiteral("\u2067"), FSI = QStringLiteral("\u2068"), PDI = QStringLiteral("\u2069");

struct DirectionCase {
  std::string what;
  QString value;
  QString shown;  // as the text rule prints it
};

// gtest prints a failing case by its description rather than its bytes.
void PrintTo(const DirectionCase& c, std::ostream* os) { *os << c.what; }

class TextRuleDirections : public ::testing::TestWithParam<DirectionCase> {};

// A value's direction controls end with it: what it leaves open is closed
// at its end and at each of its line breaks; what it closes itself gets no
// second mark.
TEST_P(TextRuleDirections, CloseAtTheValuesEndAndLineBreaks) {
  // What is left open is closed innermost first, as in "isolate in an override" which ends PDI
  // then PDF; closing marks with nothing open pass through unchanged.
  EXPECT_EQ(qrPrintable(GetParam().value), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, TextRuleDirections,
    ::testing::Values(
        DirectionCase{"RLO open", "ab" + RLO + "exe.txt", "ab" + RLO + "exe.txt" + PDF},
        DirectionCase{"LRO open", LRO + "abc", LRO + "abc" + PDF},
        DirectionCase{"RLE open", "a" + RLE + "b", "a" + RLE + "b" + PDF},
        DirectionCase{"LRE open", "a" + LRE + "b", "a" + LRE + "b" + PDF},
        DirectionCase{"RLI open", "a" + RLI + "b", "a" + RLI + "b" + PDI},
        DirectionCase{"LRI open", "a" + LRI + "b", "a" + LRI + "b" + PDI},
        DirectionCase{"FSI open", "a" + FSI + "b", "a" + FSI + "b" + PDI},
        DirectionCase{"RLO closed", "a" + RLO + "b" + PDF + "c", "a" + RLO + "b" + PDF + "c"},
        DirectionCase{"RLI closed", "a" + RLI + "b" + PDI + "c", "a" + RLI + "b" + PDI + "c"},
        DirectionCase{"nested embeddings open", LRO + "a" + RLE + "b", LRO + "a" + RLE + "b" + PDF + PDF},
        DirectionCase{"inner one closed", RLO + "a" + LRE + "b" + PDF, RLO + "a" + LRE + "b" + PDF + PDF},
        DirectionCase{"override in an isolate", RLI + "a" + RLO + "b", RLI + "a" + RLO + "b" + PDI},
        DirectionCase{"isolate in an override", RLO + "a" + RLI + "b", RLO + "a" + RLI + "b" + PDI + PDF},
        DirectionCase{"PDF does not close an isolate", RLI + "a" + PDF + "b", RLI + "a" + PDF + "b" + PDI},
        DirectionCase{"PDI closes what its isolate holds", RLI + "a" + RLO + "b" + PDI + "c",
                      RLI + "a" + RLO + "b" + PDI + "c"},
        DirectionCase{"stray closing marks", "a" + PDF + PDI + "b", "a" + PDF + PDI + "b"},
        DirectionCase{"each line closed", "a" + RLO + "b\r\nc" + RLI + "d\re",
                      "a" + RLO + "b" + PDF + "\nc" + RLI + "d" + PDI + "\ne"},
        DirectionCase{"line separator closes", RLE + "a\u2028b", RLE + "a" + PDF + "\nb"}),
    testsupport::nameFrom(&DirectionCase::what));

// A line the preview breaks a value into carries the value's open
// overrides with it and closes them at its end.
TEST(TextRuleDirectionsWrapped, EachLineOfAWrappedValueClosesWhatItOpens) {
  // Fonts need the application object before any measuring.
  qztest::ensureApp();  // fonts
  const QFont font = qrFont(8);
  // qrPrintable runs first, so the value already closes RLI and RLO at its end before wrapping.
  const QString value = qrPrintable(RLO + "alpha gamma delta epsilon " + RLI + "theta kappa");
  // One word a line.
  const double width = QFontMetricsF(font).horizontalAdvance(QStringLiteral("epsilon")) * 1.2;
  EXPECT_EQ(qrWrapLines(value, font, width),
            (QStringList{RLO + "alpha" + PDF, RLO + "gamma" + PDF, RLO + "delta" + PDF, RLO + "epsilon" + PDF,
                         RLO + RLI + "theta" + PDI + PDF, RLO + RLI + "kappa" + PDI + PDF}));
}

// Through real exports: the override of one value shows inside it alone;
// the next column and the line after it read as they are.
TEST_F(ExportReaders, ADirectionOverrideStaysInsideItsValue) {
  auto form = report(Report::Summary, 6);
  // Under the override a bidi terminal shows "abtxt.exe": everything after RLO is drawn reversed.
  form->dataSet[0].values[0] = "ab" + RLO + "exe.txt";
  form->dataSet[0].values[1] = QStringLiteral("Next Column OS 12");
  // A value that wraps, so the override must be closed and reopened on each of its lines.
  form->dataSet[2].values[0] = RLO + QStringLiteral("a name that wraps over more lines than one in its column");
  form->dataSet[2].values[1] = QStringLiteral("Other Column OS 34");
  // Narrow letters: more of them on a line of the page than the text
  // export's column holds.
  form->dataSet[4].values[0] = RLO + QStringLiteral("ill lil ill lil ill lil ill lil ill lil ill lil");
  form->dataSet[4].values[1] = QStringLiteral("Third Column OS 56");
  const std::vector<QrPage> pages = form->generate();

  exportReport(*form, pages, ExportFormat::Text, file("r.txt"));
  QString error;
  const QStringList shown = readers::bidiLines(file("r.txt"), error);
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  const QString all = shown.join(QLatin1Char('\n'));
  // The reversed name shows on exactly one line, and each next column's text reads forward, so no
  // override reached past its own value.
  EXPECT_EQ(shown.filter(QStringLiteral("abtxt.exe")).size(), 1) << all.toStdString();
  EXPECT_EQ(shown.filter(QStringLiteral("Next Column OS 12")).size(), 1) << all.toStdString();
  EXPECT_EQ(shown.filter(QStringLiteral("Other Column OS 34")).size(), 1) << all.toStdString();
  EXPECT_EQ(shown.filter(QStringLiteral("Third Column OS 56")).size(), 1) << all.toStdString();

  exportReport(*form, pages, ExportFormat::Pdf, file("r.pdf"));
  const QString pdf = readers::pdfText(file("r.pdf"));
  // The PDF must read the same way through pdftotext.
  EXPECT_TRUE(pdf.contains(QStringLiteral("abtxt.exe"))) << pdf.toStdString();
  EXPECT_TRUE(pdf.contains(QStringLiteral("Next Column OS 12"))) << pdf.toStdString();
  EXPECT_TRUE(pdf.contains(QStringLiteral("Other Column OS 34"))) << pdf.toStdString();
}

// ---- word processor ------------------------------------------------------------------

TEST_F(ExportReaders, WordProcessorShowsEveryReportOnAsManyPagesAsThePreview) {
  // The widest heading makes each report's pages as full as they get.
  g_.ReportCompanyName = kLongCompany.left(200);
  struct Case {
    Report report;
    int rows;
  };
  // Row counts chosen so each report takes at least two pages, checked below.
  const Case cases[] = {{Report::Properties, 70}, {Report::Licences, 150}, {Report::Summary, 60}, {Report::OSSummary, 60}};
  QStringList files;
  std::vector<size_t> want;
  for (const Case& c : cases) {
    auto form = report(c.report, c.rows);
    const std::vector<QrPage> pages = form->generate();
    ASSERT_GE(pages.size(), 2u) << qrsample::reportName(c.report);
    files << file(QString::fromLatin1(qrsample::reportName(c.report)) + QStringLiteral(".rtf"));
    exportReport(*form, pages, ExportFormat::Rtf, files.back());
    want.push_back(pages.size());
  }
  ASSERT_TRUE(QDir().mkpath(file("pdf")));
  QString error;
  // One LibreOffice run converts all four files; -1 for a file that gave no PDF fails its
  // comparison.
  const std::vector<int> got = readers::wordProcessorPageCounts(files, file("pdf"), error);
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_EQ(got[i], int(want[i])) << files[qsizetype(i)].toStdString();
}

// ---- web browser ---------------------------------------------------------------

TEST_F(ExportReaders, HtmlPageLinksReachTheirPagesWhateverTheFileName) {
  // 60 rows give at least three pages, so a middle page has a first, previous, next and last page
  // to link to.
  auto form = report(Report::Summary, 60);
  const std::vector<QrPage> pages = form->generate();
  ASSERT_GE(pages.size(), 3u);
  // '#', '%', '?' and '&' and spaces each mean something in a URL, so the links only work when
  // escaped.
  const QString name = QStringLiteral("Lic #1 100%? a&b.html");
  const QStringList files = exportReport(*form, pages, ExportFormat::Html, file(name));
  ASSERT_EQ(size_t(files.size()), pages.size());
  for (qsizetype i = 0; i < files.size(); ++i) {
    const readers::BrowserView view = readers::viewInBrowser(files[i]);
    ASSERT_TRUE(view.error.isEmpty()) << view.error.toStdString();
    std::set<std::string> targets;
    for (const QString& link : view.links) {
      // toLocalFile decodes the resolved URL; a link written unescaped would name a different path
      // and fail the isFile check.
      const QString target = QUrl(link).toLocalFile();
      EXPECT_TRUE(QFileInfo(target).isFile()) << "page " << i + 1 << " links to " << link.toStdString();
      targets.insert(QFileInfo(target).fileName().toStdString());
    }
    // First, previous, next and last, where there is one.
    std::set<std::string> want;
    // With four pages, page 2 (i = 1) wants pages 1, 1, 3 and 4, which as a set is pages 1, 3 and
    // 4; page 1 wants pages 2 and 4.
    for (qsizetype t : {qsizetype(0), i - 1, i + 1, files.size() - 1})
      if (t >= 0 && t < files.size() && t != i) want.insert(QFileInfo(files[t]).fileName().toStdString());
    EXPECT_EQ(targets, want) << "page " << i + 1;
  }
}

TEST_F(ExportReaders, HtmlTextIsWholeWhenTheBrowserFontIsWider) {
  g_.ReportCompanyName = kLongCompany.left(200);
  for (Report r : {Report::Summary, Report::Properties, Report::Licences}) {
    auto form = report(r, 20);
    const QString path = file(QString::fromLatin1(qrsample::reportName(r)) + QStringLiteral(".html"));
    const QStringList files = exportReport(*form, form->generate(), ExportFormat::Html, path);
    // Arial's metric twins come first, so a browser without Arial keeps its widths.
    EXPECT_TRUE(QString::fromUtf8(readAll(files[0])).contains(QStringLiteral("font-family:Arial,\"Liberation Sans\",Arimo,")));
    // A font wider than every one the page names.
    const readers::BrowserView view = readers::viewInBrowser(files[0], QStringLiteral("*{font-family:\"DejaVu Sans\" !important}"));
    ASSERT_TRUE(view.error.isEmpty()) << view.error.toStdString();
    EXPECT_TRUE(view.fontInUse.contains(QStringLiteral("DejaVu Sans"))) << view.fontInUse.toStdString();
    // More than 20 texts, so an empty clipped list means something was checked.
    EXPECT_GT(view.texts, 20);
    EXPECT_TRUE(view.clipped.isEmpty()) << qrsample::reportName(r) << ": " << view.clipped.join(" | ").toStdString();
  }
}

TEST_F(ExportReaders, HtmlPageNavigatorUsesSymbolsEveryTextFontHas) {
  auto form = report(Report::Summary, 60);
  const QStringList files = exportReport(*form, form->generate(), ExportFormat::Html, file("r.html"));
  // The second page, which has pages both before and after it.
  const QString html = QString::fromUtf8(readAll(files[1]));
  // The non-greedy group stops at the first "</div>", taking only the navigator's content.
  const auto nav = QRegularExpression(QStringLiteral("<div class=\"nav\"[^>]*>(.*?)</div>")).match(html);
  ASSERT_TRUE(nav.hasMatch());
  QString symbols = nav.captured(1);
  // Tags, the page counter, the escaped characters and spaces are removed, leaving only the
  // navigator's symbols.
  symbols.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
  symbols.remove(QRegularExpression(QStringLiteral("Page \\d+ of \\d+")));
  symbols.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"));
  symbols.replace(QStringLiteral("&amp;"), QStringLiteral("&")).remove(QLatin1Char(' '));
  ASSERT_EQ(symbols.size(), 4) << symbols.toStdString();
  // Latin-1 is in every text font; each font installed here has them too.
  for (QChar c : symbols) EXPECT_LT(c.unicode(), 0x100) << symbols.toStdString();
  // Only fonts installed here are checked; missing ones are skipped.
  for (const QString& family : {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")})
    if (QFontDatabase::families().contains(family)) {
      for (QChar c : symbols) EXPECT_TRUE(QFontMetricsF(QFont(family)).inFont(c)) << family.toStdString();
    }
}

// ---- images -----------------------------------------------------------------------

TEST_F(ExportReaders, GifIsCompressedAndDecodesToThePageImage) {
  auto form = report(Report::Summary, 60);
  const std::vector<QrPage> pages = form->generate();
  const QStringList files = exportReport(*form, pages, ExportFormat::Gif, file("r.gif"));
  ASSERT_EQ(size_t(files.size()), pages.size());
  for (size_t i = 0; i < pages.size(); ++i) {
    const QString& f = files[qsizetype(i)];
    // A page of text: about 1 MB uncompressed.
    EXPECT_LT(QFileInfo(f).size(), 150 * 1024) << f.toStdString();
    const QImage back(f);
    ASSERT_FALSE(back.isNull()) << f.toStdString();
    // Both images are compared in grayscale, pixel for pixel, against the page drawn at scale 1.0.
    EXPECT_EQ(back.convertToFormat(QImage::Format_Grayscale8),
              form->pageImage(pages[i], 1.0).convertToFormat(QImage::Format_Grayscale8))
        << f.toStdString();
  }
}

// ---- plain text ---------------------------------------------------------------

// The text export's lines that hold `needle`.
QStringList linesWith(const QStringList& text, const QString& needle) { return text.filter(needle); }

TEST_F(ExportReaders, TextKeepsColumnsInLineAndAddsNoBlankLinesBetweenRows) {
  auto form = report(Report::Summary, 40);
  exportReport(*form, form->generate(), ExportFormat::Text, file("s.txt"));
  const QStringList text = QString::fromUtf8(readAll(file("s.txt"))).split(QLatin1Char('\n'));
  // The RAM figures (16385 on) end in one column, whatever the name and OS before them.
  std::set<qsizetype> ends;
  // Each RAM figure must be on exactly one line; the set gathers the column where each one ends.
  for (int i = 1; i <= 40; ++i) {
    const QString ram = QString::number(16384 + i);
    const QStringList found = linesWith(text, ram);
    ASSERT_EQ(found.size(), 1) << ram.toStdString();
    ends.insert(found[0].indexOf(ram) + ram.size());
  }
  // One end column for all 40 means the figures are right-aligned in one column.
  EXPECT_EQ(ends.size(), 1u);

  // A title with two purchase rows prints like any other title.
  auto licences = report(Report::Licences, 12);
  exportReport(*licences, licences->generate(), ExportFormat::Text, file("l.txt"));
  const QStringList lic = QString::fromUtf8(readAll(file("l.txt"))).split(QLatin1Char('\n'));
  // The first data row: leading spaces, item number 1, then the computer 000123 as a whole word.
  const qsizetype first = lic.indexOf(QRegularExpression(QStringLiteral("^\\s+1 000123\\b.*")));
  ASSERT_GE(first, 0) << lic.join('\n').toStdString();
  // The ten lines from the first must begin with item numbers 1 to 10 in turn, so a blank or extra
  // line between rows shifts the count; value() returns an empty string past the end, which fails
  // instead of crashing.
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(lic.value(first + i).contains(QRegularExpression(QStringLiteral("^\\s+%1 ").arg(i + 1))))
      << i + 1 << ": " << lic.value(first + i).toStdString();
}

}  // namespace
