// The report engine's pagination, the export hub (each format read back by
// an independent reader) and the preview's navigation, print and save.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QStandardPaths>
#include <QToolBar>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

extern "C" {
#include <jpeglib.h>
}

#include "platform/registry.h"
#include "support/case_names.h"
#include "support/full_disk.h"
#include "tests/gui/focus_arrivals.h"
#include "tests/tracker/core/db_fixture.h"
#include "tests/tracker/qrtest_util.h"
#include "tests/tracker/reports/export_readers.h"
#include "tests/tracker/tab_stops.h"
#include "tracker/language/lnggrid.h"
#include "tracker/language/vellanguage.h"
#include "tracker/reports/qrcompsumm.h"

namespace {

using qrtest::lines;
using readers::pdfText;
using qrtest::readAll;
using qrtest::RecordingUi;

// A JPEG decoded by libjpeg's decompressor.
struct Jpeg {
  // Stays false unless decoding ran to its end. Any libjpeg error returns a default Jpeg, so a
  // caller checks ok before trusting the other fields.
  bool ok = false;
  bool progressive = false;
  int width = 0, height = 0;
  // Counts greyscale samples darker than 100 over the whole image. It is a rough sign that the
  // page carries ink rather than being blank.
  int darkPixels = 0;
};
// Because mgr is the first member, the error handler can cast the jpeg_error_mgr pointer libjpeg
// hands it back to JpegJump and so reach the jump buffer.
struct JpegJump {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};
// Decodes the file and returns ok only once every scanline has been read and decompression
// finished. The order of work is: open the file, install a longjmp error handler, read the header
// to learn whether the file is progressive, then ask for greyscale so each scanline is one byte
// per pixel. A file that cannot be opened returns ok false without touching libjpeg.
Jpeg decodeJpeg(const QString& path) {
  Jpeg out;
  FILE* f = std::fopen(path.toLocal8Bit().constData(), "rb");
  if (!f) return out;
  jpeg_decompress_struct cinfo{};
  JpegJump err{};
  cinfo.err = jpeg_std_error(&err.mgr);
  // The lambda captures nothing, so it converts to the plain function pointer libjpeg expects. It
  // never returns, jumping back to the setjmp below.
  err.mgr.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JpegJump*>(c->err)->jump, 1); };
  // setjmp must run before any libjpeg call that can fail. A fatal error comes back here with the
  // value 1, and the decoder and file are released before an empty result is returned.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    return Jpeg{};
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, f);
  jpeg_read_header(&cinfo, TRUE);
  // Asked after the header is read and before decompression starts; true means the file holds
  // several scans, that is, it is progressive.
  out.progressive = jpeg_has_multiple_scans(&cinfo);
  // Greyscale output must be chosen before jpeg_start_decompress. It leaves one component per
  // pixel, so a row buffer of output_width bytes holds exactly one scanline.
  cinfo.out_color_space = JCS_GRAYSCALE;
  jpeg_start_decompress(&cinfo);
  out.width = int(cinfo.output_width);
  out.height = int(cinfo.output_height);
  std::vector<unsigned char> row(cinfo.output_width);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW r = row.data();
    jpeg_read_scanlines(&cinfo, &r, 1);
    // The comparison yields 0 or 1, so each dark sample adds one.
    for (unsigned char v : row) out.darkPixels += v < 100;
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(f);
  out.ok = true;
  return out;
}

// A computer summary listing of 100 made-up computers, no database.
class ExportTest : public qrtest::NoDatabaseTest {
 protected:
  // Builds the form on the fixture's data module, pins its clock to fixedNow so the printed date
  // is constant, and fills 100 rows named PC-001 to PC-100. Row 7 gets a name mixing <, &, >, an
  // accented letter, braces and a backslash, so each exporter's escaping is exercised.
  void SetUp() override {
    NoDatabaseTest::SetUp();
    g_.ReportTitle = QString::fromLatin1(kComputerSummaryTitle);
    form_ = std::make_unique<TqrCompSumm1>(*dm_);
    form_->now = qrtest::fixedNow;
    const QStringList names = {"MACHINENAME", "OS", "RAMTOT", "PAGTOT", "VIRTOT", "PCOUNT", "IPADDRESS", "LASTAUDIT"};
    for (int i = 1; i <= 100; ++i) {
      // Pads the number to three digits in base 10: i = 42 gives "PC-042".
      QString name = QStringLiteral("PC-%1").arg(i, 3, 10, QLatin1Char('0'));
      if (i == 7) name = QStringLiteral("<B&W> Zo\u00eb {x}\\");
      form_->dataSet.push_back({names,
                                {name, QStringLiteral("Windows 11 Pro [10.0.22631]"), 16384, 2048.5, 8192.25, 1,
                                 QStringLiteral("10.0.0.%1").arg(i), QDateTime(QDate(2024, 3, 2), QTime(8, 5, 0))}});
    }
  }

  std::unique_ptr<TqrCompSumm1> form_;
};

TEST_F(ExportTest, EveryPageHasTheHeaderAndItsNumberAndNoRowIsLost) {
  const std::vector<QrPage> pages = form_->generate();
  ASSERT_GE(pages.size(), 3u);
  int next = 1;
  for (size_t p = 0; p < pages.size(); ++p) {
    const auto got = lines(pages[p]);
    ASSERT_GE(got.size(), 5u);
    EXPECT_EQ(got[0], "Acme & Sons");
    EXPECT_EQ(got[1], "Printed Date :|05/04/2024");
    EXPECT_EQ(got[2], kComputerSummaryTitle);
    EXPECT_EQ(got[3].rfind("Item|Computer|OS|", 0), 0u);
    EXPECT_EQ(got.back(), std::to_string(p + 1));
    for (size_t i = 4; i + 1 < got.size(); ++i) EXPECT_EQ(got[i].substr(0, got[i].find('|')), std::to_string(next++));
    for (const QrTextItem& t : pages[p].texts)
      EXPECT_LE(t.rect.bottom(), form_->pageHeight - form_->marginBottom + 0.01) << t.text.toStdString();
  }
  // 100 rows numbered 1 to 100 leave next at 101.
  EXPECT_EQ(next, 101);
  // A second generation numbers from 1 again.
  EXPECT_EQ(lines(form_->generate()[0])[4].substr(0, 2), "1|");
}

// Writes the same pages in every format and reads each back with a reader that is not the
// exporter: pdftotext, plain string checks, QXmlStreamReader, libjpeg and QImage.
TEST_F(ExportTest, EachFormatIsReadBackByAnIndependentReader) {
  const std::vector<QrPage> pages = form_->generate();
  const size_t n = pages.size();
  const QString title = QString::fromLatin1(kComputerSummaryTitle);

  {  // PDF
    const QStringList files = exportReport(*form_, pages, ExportFormat::Pdf, file("r.pdf"));
    ASSERT_EQ(files, QStringList{file("r.pdf")});
    EXPECT_TRUE(readAll(files[0]).startsWith("%PDF"));
    // A missing pdftotext counts as a failure, not a skip, so the PDF text checks are never
    // silently passed over.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
      ADD_FAILURE() << "pdftotext (poppler-utils) is missing";
    } else {
      const QString text = pdfText(files[0]);
      // The title is printed once per page, so it appears n times.
      EXPECT_EQ(text.count(title), qsizetype(n));
      EXPECT_TRUE(text.contains(QStringLiteral("PC-001"))) << text.left(400).toStdString();
      EXPECT_TRUE(text.contains(QStringLiteral("PC-100")));
      EXPECT_TRUE(text.contains(QStringLiteral("Acme & Sons")));
    }
  }
  {  // HTML: one file per page, linked to each other
    const QStringList files = exportReport(*form_, pages, ExportFormat::Html, file("r.html"));
    // One HTML file per page; later pages take a _N suffix before the extension.
    ASSERT_EQ(size_t(files.size()), n);
    EXPECT_EQ(files[1], file("r_2.html"));
    const QString first = QString::fromUtf8(readAll(files[0]));
    EXPECT_TRUE(first.contains(QStringLiteral(">PC-001</div>")));
    // <, > and & are escaped as entities, while the accented letter is kept as UTF-8 text.
    EXPECT_TRUE(first.contains(QStringLiteral("&lt;B&amp;W&gt; Zo\u00eb")));
    EXPECT_TRUE(first.contains(QStringLiteral("href=\"r_2.html\"")));
    EXPECT_TRUE(first.contains(QStringLiteral("Acme &amp; Sons")));
    EXPECT_TRUE(QString::fromUtf8(readAll(files.back())).contains(QStringLiteral(">PC-100</div>")));
  }
  {  // RTF
    exportReport(*form_, pages, ExportFormat::Rtf, file("r.rtf"));
    const QByteArray rtf = readAll(file("r.rtf"));
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    EXPECT_TRUE(rtf.contains("PC-001"));
    EXPECT_TRUE(rtf.contains("<B&W> Zo\\u235?"));
    // Braces and backslash are RTF control characters and are each escaped with a backslash.
    EXPECT_TRUE(rtf.contains("\\{x\\}\\\\"));
    // A break sits between pages, never after the last, so n pages give n - 1.
    EXPECT_EQ(size_t(rtf.count("\\page\\par")), n - 1);  // page counts in a word processor: qrexport_readers_test
    // Each escaped brace adds one to its own side, so the count still balances when groups are
    // well formed.
    EXPECT_EQ(rtf.count('{'), rtf.count('}') );  // escaped braces are counted on both sides
  }
  {  // SpreadsheetML (its cells against the preview: qrexport_readers_test)
    exportReport(*form_, pages, ExportFormat::Excel, file("r.xml"));
    // Collects Subject, every Data cell's text and the RowBreak elements that mark page ends. The
    // hasError check after the loop catches a malformed document.
    QXmlStreamReader x(readAll(file("r.xml")));
    QString subject;
    QStringList cells;
    int breaks = 0;
    while (!x.atEnd()) {
      x.readNext();
      if (!x.isStartElement()) continue;
      if (x.name() == QLatin1String("Subject")) subject = x.readElementText();
      if (x.name() == QLatin1String("RowBreak")) ++breaks;
      if (x.name() == QLatin1String("Data")) cells << x.readElementText();
    }
    ASSERT_FALSE(x.hasError()) << x.errorString().toStdString();
    EXPECT_EQ(subject, QStringLiteral("Report Export To Excel"));
    EXPECT_TRUE(cells.contains(QStringLiteral("PC-001")));
    // The reader undoes the XML escaping, so the cell must equal the raw name.
    EXPECT_TRUE(cells.contains(QStringLiteral("<B&W> Zo\u00eb {x}\\")));
    // The double 2048.5 is written as a number without trailing zeros.
    EXPECT_TRUE(cells.contains(QStringLiteral("2048.5")));
    EXPECT_EQ(size_t(breaks), n - 1);
  }
  {  // plain text: the pages one after another, columns kept
    exportReport(*form_, pages, ExportFormat::Text, file("r.txt"));
    const QStringList text = QString::fromUtf8(readAll(file("r.txt"))).split(QLatin1Char('\n'));
    EXPECT_EQ(text.filter(title).size(), qsizetype(n));
    const QStringList first = text.filter(QStringLiteral("PC-001"));
    const QStringList last = text.filter(QStringLiteral("PC-100"));
    ASSERT_EQ(first.size(), 1);
    ASSERT_EQ(last.size(), 1);
    // The same column offset on the first and the last page shows that columns are padded alike on
    // every page.
    EXPECT_EQ(first[0].indexOf(QStringLiteral("PC-")), last[0].indexOf(QStringLiteral("PC-")));
    EXPECT_EQ(first[0].indexOf(QStringLiteral("16384")), last[0].indexOf(QStringLiteral("16384")));
  }
  {  // JPEG through libjpeg: progressive, one file per page
    const QStringList files = exportReport(*form_, pages, ExportFormat::Jpeg, file("r.jpg"));
    ASSERT_EQ(size_t(files.size()), n);
    for (const QString& f : files) {
      const Jpeg j = decodeJpeg(f);
      ASSERT_TRUE(j.ok) << f.toStdString();
      EXPECT_TRUE(j.progressive);
      // Landscape Letter is 11 by 8.5 inches; at 96 dots per inch that gives 1056 by 816.
      EXPECT_EQ(j.width, 1056);  // landscape Letter at 96 dots per inch
      EXPECT_EQ(j.height, 816);
      // More than 1000 dark samples shows that text was drawn on the page, not just a white image.
      EXPECT_GT(j.darkPixels, 1000);
    }
  }
  // GIF and BMP are lossless for the grey page image.
  for (ExportFormat f : {ExportFormat::Gif, ExportFormat::Bmp}) {
    const QString name = file(QStringLiteral("r.") + exportExtension(f));
    const QStringList files = exportReport(*form_, pages, f, name);
    ASSERT_EQ(size_t(files.size()), n);
    // files[1] is the second page, so it is compared with pages[1] rendered at scale 1.
    const QImage back(files[1]);
    ASSERT_FALSE(back.isNull()) << name.toStdString();
    const QImage want = form_->pageImage(pages[1], 1.0).convertToFormat(QImage::Format_Grayscale8);
    EXPECT_EQ(back.convertToFormat(QImage::Format_Grayscale8), want) << name.toStdString();
  }
}

// Shapes of ink (dark pixels joined side by side) in a part of an image.
int inkShapes(const QImage& image, const QRect& part) {
  const QRect r = part.intersected(image.rect());
  // One flag per pixel of r, indexed row-major as y * width + x.
  std::vector<char> seen(size_t(r.width() * r.height()), 0);
  auto dark = [&](int x, int y) { return qGray(image.pixel(r.left() + x, r.top() + y)) < 128; };
  int shapes = 0;
  for (int y0 = 0; y0 < r.height(); ++y0)
    for (int x0 = 0; x0 < r.width(); ++x0) {
      // Starts a new shape only at a dark pixel that no earlier fill has reached.
      if (seen[size_t(y0 * r.width() + x0)] || !dark(x0, y0)) continue;
      ++shapes;
      std::vector<QPoint> todo{{x0, y0}};
      seen[size_t(y0 * r.width() + x0)] = 1;
      while (!todo.empty()) {
        const QPoint p = todo.back();
        todo.pop_back();
        // Only the four side neighbours join a shape. Dark pixels at (0,0) and (1,1) that touch
        // only at a corner count as two shapes.
        for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
          const QPoint q = p + d;
          // Neighbours outside the clipped rectangle are ignored.
          if (q.x() < 0 || q.y() < 0 || q.x() >= r.width() || q.y() >= r.height()) continue;
          char& s = seen[size_t(q.y() * r.width() + q.x())];
          if (s || !dark(q.x(), q.y())) continue;
          s = 1;
          todo.push_back(q);
        }
      }
    }
  return shapes;
}

// Control characters print as their pictures (SOH, BEL, ESC, DEL in small
// letters), not as empty boxes: in the PDF's text and drawn on its page and
// on the page image. Four empty boxes are a handful of shapes of ink (six
// with the neighbours' edges); the four pictures are about a hundred.
TEST_F(ExportTest, ControlPicturesAreDrawnAndInThePdfText) {
  // The bytes 0x01, 0x07, 0x1B and 0x7F become row 0's computer name. The generated text must show
  // them as the matching Unicode control pictures U+2401, U+2407, U+241B and U+2421.
  form_->dataSet[0].values[0] = QStringLiteral("PC\x01\x07\x1b\x7f");
  const QString shown = QStringLiteral("PC\u2401\u2407\u241b\u2421");
  const std::vector<QrPage> pages = form_->generate();
  const QrTextItem* item = nullptr;
  for (const QrTextItem& t : pages[0].texts)
    if (t.text == shown) item = &t;
  ASSERT_TRUE(item) << "no text " << shown.toStdString();
  const QFontMetricsF metrics(item->font);
  constexpr int kScale = 3;  // 288 dots per inch
  // Isolates just the four pictures. The rectangle starts after the advance of "PC", is as wide as
  // the pictures' advance and one line tall, and is widened by one point on each side before being
  // aligned to whole points, so antialiased edges fall inside.
  const QRect pictures = QRectF(item->rect.left() + metrics.horizontalAdvance(QStringLiteral("PC")), item->rect.top(),
                                metrics.horizontalAdvance(shown.mid(2)), qrLineHeight(item->font))
                             .adjusted(-1, 0, 1, 0)
                             .toAlignedRect();
  // Pages are in 96-dot points, so the rectangle is scaled by the same factor of 3 as the images
  // rendered at 288 dots per inch.
  const QRect scaled(pictures.topLeft() * kScale, pictures.size() * kScale);

  const QImage image = form_->pageImage(pages[0], kScale);
  // The threshold of 20 sits between the handful of shapes four empty boxes make and the roughly
  // hundred of the pictures.
  EXPECT_GE(inkShapes(image, scaled), 20) << "the page image";

  const QString pdf = file("pictures.pdf");
  exportReport(*form_, pages, ExportFormat::Pdf, pdf);
  EXPECT_TRUE(pdfText(pdf).contains(shown)) << pdfText(pdf).left(600).toStdString();
  // The PDF page is drawn at the same 288 dots per inch, so the same scaled rectangle applies.
  const QImage page = readers::pdfFirstPage(pdf, 96 * kScale);
  ASSERT_FALSE(page.isNull()) << "pdftoppm (poppler-utils) drew no page";
  EXPECT_GE(inkShapes(page, scaled), 20) << "the PDF's page";
}

// Every format written into a folder that does not exist must throw std::runtime_error rather than
// fail quietly.
TEST_F(ExportTest, AFileThatCannotBeWrittenIsAnError) {
  const std::vector<QrPage> pages = form_->generate();
  for (ExportFormat f : {ExportFormat::Pdf, ExportFormat::Html, ExportFormat::Rtf, ExportFormat::Excel,
                         ExportFormat::Text, ExportFormat::Gif, ExportFormat::Jpeg, ExportFormat::Bmp})
    EXPECT_THROW(exportReport(*form_, pages, f, file("missing/r.") + exportExtension(f)), std::runtime_error)
        << exportExtension(f).toStdString();
}

// An export that does not fit, for real, in every format: a file-size
// limit or a full tmpfs, through temporary files or, where the folder
// refuses new files, in place. The error box names the file, the folder and
// the system's reason, and the folder holds just what it held before: no
// cut file, no page of the new export, earlier files of the same names
// whole.
struct FullDiskExport {
  // Serves as the test's name, through nameFrom and PrintTo.
  std::string name;
  ExportFormat format;
  testsupport::FullDiskCase disk;
};
// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const FullDiskExport& c, std::ostream* os) { *os << c.name; }

// Forms every pairing of export format and full-disk case.
std::vector<FullDiskExport> fullDiskExports() {
  std::vector<FullDiskExport> cases;
  for (ExportFormat f : exportFormats())
    for (const testsupport::FullDiskCase& disk : testsupport::fullDiskCases())
      cases.push_back({exportExtension(f).toStdString() + " " + disk.name, f, disk});
  return cases;
}

class ExportFullDisk : public ExportTest, public ::testing::WithParamInterface<FullDiskExport> {};

TEST_P(ExportFullDisk, TheFolderKeepsWhatItHeldAndTheBoxSaysWhy) {
  const FullDiskExport& c = GetParam();
  const std::string base = QDir(dir_.path()).canonicalPath().toStdString();
  // Mode 0755 lets other users enter base, as the scene needs.
  std::filesystem::permissions(base, std::filesystem::perms(0755));  // open to "nobody" on the way in
  testsupport::FullDiskScene scene(c.disk, base);
  if (!scene.ready()) GTEST_SKIP() << "no tmpfs can be mounted here (not root)";
  const std::string folder = scene.folder();
  const std::string ext = exportExtension(c.format).toStdString();
  // Earlier files of the same names: the first two pages', and in place
  // every page's (a folder that refuses new files takes no new page).
  const size_t pages = form_->generate().size();
  ASSERT_GE(pages, 3u);
  const bool onePerPage = c.format == ExportFormat::Html || c.format == ExportFormat::Gif ||
                          c.format == ExportFormat::Jpeg || c.format == ExportFormat::Bmp;
  // Writing in place, a one-file-per-page format would overwrite every page's file, so every page
  // gets an earlier file. With 3 pages of HTML that is r.html, r_2.html and r_3.html; other cases
  // get only r.ext and r_2.ext.
  const size_t earlier = c.disk.road == testsupport::SaveRoad::InPlace && onePerPage ? pages : 2;
  for (size_t i = 0; i < earlier; ++i) {
    // The first page's file has no suffix; later pages are named r_2, r_3 and so on, as in the
    // HTML export.
    const std::string name = i == 0 ? "r." + ext : "r_" + std::to_string(i + 1) + "." + ext;
    std::ofstream(folder + "/" + name, std::ios::binary) << "earlier " << name << "\n";
  }
  ASSERT_TRUE(scene.fill());
  // Taken after fill, so whatever the fill itself left in the folder is part of the expected
  // state.
  const auto before = testsupport::folderContents(folder);

  RecordingUi ui;
  ui.exportFormat = c.format;
  ui.exportPath = QString::fromStdString(folder + "/r." + ext);
  auto preview = makePreview(*form_, ui, nullptr);
  // Writes fail only while the save runs; they stop again before the folder is read back for the
  // checks.
  scene.startFailing();
  preview->findChild<QAction*>(QStringLiteral("actSave"))->trigger();
  scene.stopFailing();
  // The expected message is the file name, its folder and the system's text for the scene's error
  // number, ending with a full stop.
  EXPECT_EQ(ui.errorText(), "Cannot save the report \"r." + ext + "\" in the folder \"" + folder + "\": " +
                                std::strerror(scene.reason()) + ".");
  // A failed save must open nothing.
  EXPECT_TRUE(ui.opened.isEmpty());
  EXPECT_EQ(testsupport::folderContents(folder), before);
}

INSTANTIATE_TEST_SUITE_P(Formats, ExportFullDisk, ::testing::ValuesIn(fullDiskExports()),
                         testsupport::nameFrom(&FullDiskExport::name));

// Adding 300 rows pushes the page count past nine, so the page label widens from one digit to two.
// The Next and Last buttons must keep their x positions throughout.
TEST_F(ExportTest, PreviewNavigatorButtonsStayInPlaceAsThePageNumberGrows) {
  const QrRow row = form_->dataSet.front();
  for (int i = 0; i < 300; ++i) form_->dataSet.push_back(row);  // past nine pages
  RecordingUi ui;
  auto preview = makePreview(*form_, ui, nullptr);
  preview->show();  // not modal: laid out offscreen
  auto* bar = preview->findChild<QToolBar*>();
  ASSERT_TRUE(bar);
  auto action = [&](const char* name) { return preview->findChild<QAction*>(QString::fromLatin1(name)); };
  // Pending events are processed first, so the geometry read reflects the layout after the page
  // change.
  auto xOf = [&](const char* name) {
    QCoreApplication::processEvents();
    return bar->widgetForAction(action(name))->geometry().x();
  };
  const int next = xOf("actNext"), last = xOf("actLast");
  for (int page = 2; page <= 12; ++page) {
    action("actNext")->trigger();
    EXPECT_EQ(xOf("actNext"), next) << "page " << page;
    EXPECT_EQ(xOf("actLast"), last) << "page " << page;
  }
  EXPECT_TRUE(preview->findChild<QLabel*>(QStringLiteral("lblPage"))->text().contains(QStringLiteral("Page 12 of")));
}

// Tab reaches the zoom box and the page, and each shows that it has the
// focus.
TEST_F(ExportTest, EveryTabStopOfThePreviewShowsItsFocus) {
  RecordingUi ui;
  auto preview = makePreview(*form_, ui, nullptr);
  preview->show();
  preview->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(preview.get()));
  // An empty list means every Tab stop draws its focus.
  EXPECT_EQ(qztest::stopsThatShowNoFocus(preview.get()), QStringList());
}

// The preview's buttons are Tab stops whose tips name their keys; Return
// and Space press the focused one.
TEST_F(ExportTest, ThePreviewsButtonsAreTabStopsThatNameTheirKeys) {
  RecordingUi ui;
  // With printOk false and no export path, the print and save dialogs act as cancelled, so
  // pressing those buttons changes nothing else.
  ui.printOk = false;
  ui.exportPath.clear();  // the dialogs are cancelled
  auto preview = makePreview(*form_, ui, nullptr);
  ASSERT_TRUE(guitest::showActive(preview.get()));
  auto* bar = preview->findChild<QToolBar*>();
  ASSERT_TRUE(bar);
  const struct {
    const char* action;
    const char* tip;
  } buttons[] = {{"actFirst", "First page (Home)"}, {"actPrior", "Previous page (PgUp)"},
                 {"actNext", "Next page (PgDown)"}, {"actLast", "Last page (End)"},
                 {"actPrint", "Print (Ctrl+P)"},    {"actSave", "Save (Ctrl+S)"},
                 {"actClose", "Close (Esc)"}};
  QList<QWidget*> stops;
  QWidget* first = QApplication::focusWidget();
  ASSERT_TRUE(first);
  // Walks the Tab chain until focus returns to where it began. The limit of 30 ends the loop if
  // the chain never closes.
  do {
    stops << QApplication::focusWidget();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  } while (QApplication::focusWidget() != first && stops.size() < 30);
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.action);
    QWidget* button = bar->widgetForAction(preview->findChild<QAction*>(QString::fromLatin1(b.action)));
    ASSERT_TRUE(button);
    EXPECT_TRUE(stops.contains(button));
    EXPECT_EQ(button->toolTip().toStdString(), b.tip);
  }
  auto* label = preview->findChild<QLabel*>(QStringLiteral("lblPage"));
  // Tabs forward, at most 20 times, until the named button has focus, then sends the key to it.
  const auto press = [&](const char* action, Qt::Key key) {
    QWidget* button = bar->widgetForAction(preview->findChild<QAction*>(QString::fromLatin1(action)));
    for (int i = 0; i < 20 && QApplication::focusWidget() != button; ++i)
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), button);
    QTest::keyClick(button, key);
  };
  press("actNext", Qt::Key_Return);
  EXPECT_EQ(label->text().trimmed(), QStringLiteral("Page 2 of %1").arg(form_->generate().size()));
  press("actFirst", Qt::Key_Space);
  EXPECT_EQ(label->text().trimmed(), QStringLiteral("Page 1 of %1").arg(form_->generate().size()));
  // Enter, not Return, proves the keypad key also presses the button. The dialog is counted once
  // even though it was cancelled.
  press("actPrint", Qt::Key_Enter);
  EXPECT_EQ(ui.printDialogs, 1);
  press("actClose", Qt::Key_Return);
  EXPECT_FALSE(preview->isVisible());
}

// Whichever way the focus comes to the preview (its opening, Tab, the
// language editor and a box closing), the control that has it shows it.
TEST_F(ExportTest, ThePreviewShowsTheFocusHoweverItArrives) {
  RecordingUi ui;
  auto preview = makePreview(*form_, ui, nullptr);
  ASSERT_TRUE(guitest::showActive(preview.get()));
  EXPECT_EQ(guitest::focusNotShown(), "") << "opening";
  EXPECT_EQ(guitest::tabStopsNotShown(), std::vector<std::string>()) << "Tab";
  // Creates the language folder before F8 opens the editor.
  ASSERT_TRUE(QDir().mkpath(form_->qzLng->LangPath));
  int edits = 0;
  form_->qzLng->setGridRunner([&](TGridForm& grid) {
    ++edits;
    grid.done(QDialog::Accepted);
  });
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F8);
  EXPECT_EQ(edits, 1);
  ASSERT_TRUE(guitest::aBoxComesAndGoes(preview.get()));
  EXPECT_EQ(guitest::focusNotShown(), "") << "a box closing";
}

// A typed extension naming an offered format wins over the filter. Matching ignores case and takes
// alternate spellings such as .htm, .jpeg and .xml for Excel. Anything else keeps the typed name
// and appends the filter's extension, even when the name already has a dot part (report.v2) or the
// folder name has a dot (r.d).
TEST(ExportTarget, ATypedExtensionOfAnOfferedFormatChoosesThatFormat) {
  const struct {
    const char* typed;
    ExportFormat filter;
    ExportFormat format;
    const char* path;
  } cases[] = {{"/r/typed.html", ExportFormat::Pdf, ExportFormat::Html, "/r/typed.html"},
               {"/r/typed.HTM", ExportFormat::Pdf, ExportFormat::Html, "/r/typed.HTM"},
               {"/r/typed.xml", ExportFormat::Text, ExportFormat::Excel, "/r/typed.xml"},
               {"/r/typed.jpeg", ExportFormat::Gif, ExportFormat::Jpeg, "/r/typed.jpeg"},
               {"/r/typed.pdf", ExportFormat::Pdf, ExportFormat::Pdf, "/r/typed.pdf"},
               // No extension, or one that names no offered format: the filter's, added.
               {"/r/typed", ExportFormat::Rtf, ExportFormat::Rtf, "/r/typed.rtf"},
               {"/r/report.v2", ExportFormat::Pdf, ExportFormat::Pdf, "/r/report.v2.pdf"},
               {"/r/html", ExportFormat::Bmp, ExportFormat::Bmp, "/r/html.bmp"},
               {"/r.d/typed", ExportFormat::Text, ExportFormat::Text, "/r.d/typed.txt"}};
  for (const auto& c : cases) {
    const ExportTarget t = exportTargetFor(QString::fromLatin1(c.typed), c.filter);
    EXPECT_EQ(exportExtension(t.format), exportExtension(c.format)) << c.typed;
    EXPECT_EQ(t.path.toStdString(), c.path) << c.typed;
  }
}

// Checks navigation at both ends, zoom, a print to file, a cancelled print, a successful and a
// failing save, and the F8 language editor, all on one preview.
TEST_F(ExportTest, PreviewNavigatesZoomsPrintsAndSaves) {
  RecordingUi ui;
  auto preview = makePreview(*form_, ui, nullptr);
  auto* label = preview->findChild<QLabel*>(QStringLiteral("lblPage"));
  auto* image = preview->findChild<QLabel*>(QStringLiteral("lblPageImage"));
  auto* zoom = preview->findChild<QComboBox*>(QStringLiteral("cbZoom"));
  ASSERT_TRUE(label && image && zoom);
  const int n = int(form_->generate().size());
  auto trigger = [&](const char* name) { preview->findChild<QAction*>(QString::fromLatin1(name))->trigger(); };
  EXPECT_EQ(label->text().trimmed(), QStringLiteral("Page 1 of %1").arg(n));
  // Prior on the first page stays on page 1.
  trigger("actPrior");
  EXPECT_EQ(label->text().trimmed(), QStringLiteral("Page 1 of %1").arg(n));
  trigger("actNext");
  EXPECT_EQ(label->text().trimmed(), QStringLiteral("Page 2 of %1").arg(n));
  trigger("actLast");
  // Next on the last page stays on page n.
  trigger("actNext");
  EXPECT_EQ(label->text().trimmed(), QStringLiteral("Page %1 of %1").arg(n));
  EXPECT_EQ(image->pixmap().width(), 1056);
  // Picks the 200% entry by its item data. The pixmap then doubles from 1056 to 2112 points wide.
  zoom->setCurrentIndex(zoom->findData(200));
  EXPECT_EQ(image->pixmap().width(), 2112);

  ui.printFile = file("printed.pdf");
  trigger("actPrint");
  EXPECT_EQ(ui.printDialogs, 1);
  EXPECT_TRUE(readAll(ui.printFile).startsWith("%PDF"));
  if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
    EXPECT_EQ(pdfText(ui.printFile).count(QString::fromLatin1(kComputerSummaryTitle)), n);
    // Printed into a file, the document is named as the export names it.
    EXPECT_EQ(readers::pdfTitle(ui.printFile).toStdString(), kComputerSummaryTitle);
  }
  // A cancelled print dialog must leave no file behind.
  ui.printOk = false;
  ui.printFile = file("not-printed.pdf");
  trigger("actPrint");
  EXPECT_FALSE(QFile::exists(ui.printFile));

  ui.exportFormat = ExportFormat::Text;
  ui.exportPath = file("saved.txt");
  trigger("actSave");
  EXPECT_EQ(ui.opened, QStringList{file("saved.txt")});
  ui.exportPath = file("missing/saved.txt");
  trigger("actSave");
  // The failed save names the file and its folder separately, and opened still holds only the
  // first, successful save.
  EXPECT_EQ(ui.errorText(), "Cannot save the report \"saved.txt\" in the folder \"" + file("missing").toStdString() +
                                "\": No such file or directory.");
  EXPECT_EQ(ui.opened.size(), 1);

  // F8 opens the language-text editor on the report form: it lists the
  // report's own labels, and an edited one takes its new text.
  ASSERT_TRUE(QDir().mkpath(form_->qzLng->LangPath));
  int edits = 0;
  QStringList names;
  // Records every label name the grid lists. It changes the value in column 2 of the
  // vyxlPrintedDate row, then accepts, so the form's caption must take the new text.
  form_->qzLng->setGridRunner([&](TGridForm& grid) {
    ++edits;
    for (int i = 0; i < grid.rowCount(); ++i) {
      names << grid.row(i)->node.values[0];
      if (grid.row(i)->node.values[0] != "vyxlPrintedDate") continue;
      EXPECT_EQ(grid.row(i)->node.values[1].toStdString(), "Printed Date :");
      ASSERT_TRUE(grid.editNode(grid.row(i), 2));
      grid.editLink()->edit()->setText("Printed on :");
      grid.endEditNode();
    }
    grid.done(QDialog::Accepted);
  });
  QKeyEvent f8(QEvent::KeyPress, Qt::Key_F8, Qt::NoModifier);
  // The F8 press is delivered straight to the preview window, not to whichever widget has focus.
  QCoreApplication::sendEvent(preview.get(), &f8);
  EXPECT_EQ(edits, 1);
  EXPECT_TRUE(names.contains("vyxlPrintedDate")) << names.join(' ').toStdString();
  EXPECT_EQ(form_->vyxlPrintedDate->caption.toStdString(), "Printed on :");
}

}  // namespace
