// The four inventory reports on a fresh database filled through the real
// import: their rows, pagination, transaction handling and failures.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontMetricsF>
#include <QImage>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QThread>
#include <QTemporaryDir>
#include <map>
#include <set>

#include "platform/common/text.h"
#include "platform/registry.h"
#include "tests/tracker/core/db_fixture.h"
#include "tests/tracker/qrtest_util.h"
#include "tests/tracker/reports/export_readers.h"
#include "tracker/core/scan_import_reader.h"
#include "tracker/reports/qrcompossumm.h"
#include "tracker/reports/qrcompprop.h"
#include "tracker/reports/qrcompsumm.h"
#include "tracker/reports/qrsoftlic.h"

namespace {

using qrtest::lines;
using qrtest::readAll;
using qrtest::RecordingUi;

// The import fixture with another computer name, OS version and `programs`
// extra installed programs.
QStringList scanText(const std::string& name, const std::string& os = "Debian GNU/Linux 12 (bookworm)",
                     int programs = 0) {
  // Reads the golden scan fixture. A failed read is recorded but not fatal, so the function goes
  // on and builds its list from whatever bytes it holds.
  std::string bytes;
  EXPECT_TRUE(plat::readTextFile(std::string(QZ_FIXTURES_DIR) + "/import/golden.txt", bytes));
  QStringList out;
  // Each line is taken by copy so that the name and OS substitutions below can rewrite it before
  // it is decoded. Lines are compared whole, with their leading "=", so only the fixture's exact
  // name and OS lines are replaced.
  for (std::string line : scantext::fromFileBytes(bytes)) {
    if (line == "=ws-042") line = "=" + name;
    if (line == "=Debian GNU/Linux 12 (bookworm)") line = "=" + os;
    // The extra programs go in just before the closing SOFTWARE tag, nine lines each. For programs
    // = 2 that is eighteen lines, and program 7 would start "=Tool 007" and "=1.7". Padding the
    // number to three digits makes name order match number order.
    if (line == "</SOFTWARE>")
      for (int i = 1; i <= programs; ++i)
        for (const QString& l : {QStringLiteral("=Tool %1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("=1.%1").arg(i),
                                 QStringLiteral("=20240101"), QStringLiteral("=C:\\Tools"), QStringLiteral("="),
                                 QStringLiteral("=P-%1").arg(i), QStringLiteral("=Tool Makers"), QStringLiteral("="),
                                 QStringLiteral("=")})
          out << l;
    // Fixture lines, including the closing tag after the inserted block, pass through
    // plat::decodeLine. The inserted lines are built as QStrings and skip decoding.
    out << QString::fromStdString(plat::decodeLine(line));
  }
  return out;
}

// Each test gets a fresh database from DbTest; the reports are driven through RecordingUi instead
// of a real preview.
class Reports : public qztest::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // If the base setup failed fatally there is no usable database, so nothing more is set.
    if (HasFatalFailure()) return;
    // A fixed audit time, so expected lines can spell it out: "02/03/2024 03:45 PM" in the
    // properties header, "02/03/2024 15:45:00" in the summary listing.
    g_.AuditTime = QDateTime(QDate(2024, 3, 2), QTime(15, 45, 0));
  }

  // SPCREATENEWWS and the import of the fixture's scan text.
  int importComputer(const std::string& name, const std::string& os = "Debian GNU/Linux 12 (bookworm)",
                     int programs = 0) {
    // The procedure's first result value is the new computer's id. The computer must exist before
    // the scan text can be imported into it.
    const int id = dm_->execProc(QStringLiteral("SPCREATENEWWS"),
                                 {QStringLiteral("Office"), QString::fromStdString(name), QString(), QStringLiteral("alice")})[0]
                       .toInt();
    dm_->ImportScanText(scanText(name, os, programs), id, log_);
    return id;
  }
  // ASSERT inside a void helper only returns from the helper; the calling test goes on, with the
  // failure already recorded.
  void exec(const QString& sql, const QVariantList& args = {}) { ASSERT_GE(dm_->ExecSQLFmt(sql, args), 0) << sql.toStdString(); }
  // The asset row (SPCREATENEWWS creates it empty) with purchase details.
  void addAsset(int id) {
    // The remark is set but appears in none of the properties report's expected lines, so the
    // exact comparison checks that the report leaves it out.
    exec(QStringLiteral("update qzcom002 set vendor=?,purdate=?,purprice=?,wkgroup=?,remarks=? where id=?"),
         {QStringLiteral("Vendor Ltd"), QDate(2023, 5, 1), 999.5, QStringLiteral("Accounts"),
          QStringLiteral("secret remark"), id});
  }

  // Passed to every import the fixture runs.
  testsupport::NullLog log_;
  // Shared by the tests that use the fixture. Tests that print several times with separate
  // expectations make their own RecordingUi so that recorded errors and pages do not mix.
  RecordingUi ui_;
};

// ---- computer properties ---------------------------------------------------------

TEST_F(Reports, ComputerPropertiesPrintsTheThreeSectionsInOrderWithItemNumbers) {
  const int id = importComputer("ws-042");
  addAsset(id);
  // Scanner is inserted before Barcode Reader, yet the expected page lists Barcode Reader as item
  // 1, so peripherals print in name order rather than insertion order.
  exec(QStringLiteral("insert into qzcom120 (userid,opname,model,serial) values (?,?,?,?)"),
       {id, QStringLiteral("Scanner"), QStringLiteral("SC-1"), QStringLiteral("S-77")});
  exec(QStringLiteral("insert into qzcom120 (userid,opname,model,serial) values (?,?,?,?)"),
       {id, QStringLiteral("Barcode Reader"), QStringLiteral("BR-2"), QStringLiteral("B-12")});
  bool activeInPreview = false;
  // Runs while the preview is up. It records whether the report's transaction is open at that
  // point and pins the printed date by replacing the form's clock.
  ui_.onPreview = [&](TqrReportForm& f) {
    activeInPreview = dm_->QZIBTrans().active();
    f.now = [] { return QDateTime(QDate(2024, 4, 5), QTime(9, 30, 0)); };
  };
  printComputerProperties(*dm_, nullptr, QStringLiteral("Acme Ltd."), QString::number(id), ui_);

  ASSERT_EQ(ui_.previews, 1) << ui_.errorText();
  ASSERT_EQ(ui_.pages.size(), 1u);
  EXPECT_TRUE(activeInPreview);
  // The transaction the report opened is committed once the preview returns.
  EXPECT_FALSE(dm_->QZIBTrans().active());  // committed after the preview
  // One string per printed line, cells joined by "|". The last line is the page number. The
  // capacity row keeps its double blank and trailing blanks as printed.
  const std::vector<std::string> want = {
      "Acme Ltd.",
      "Printed Date :|05/04/2024 09:30:00",
      "Computer General Information",
      "Computer Identification|:|WS-042|Operating System|:|Debian GNU/Linux 12 (bookworm)",
      "Asset Tag|:|ASSET-0042|RAM|:|16251 MB",
      "Serial Number|:|CZC1234XYZ|Last Audit|:|02/03/2024 03:45 PM",
      "IP Address|:|10.0.0.2|Work Group|:|Accounts",
      "Section|:|Capacity",
      "Serial No",
      "1|C:  476837.16 MB|1A2B-3C4D|  ",
      "Section|:|Software Installed",
      "Version|Product ID",
      "1|Mail Reader|115.3|{ABC-123}",
      "2|Office Suite|7.5.9",
      "Section|:|Associated Peripherals",
      "Model|Serial No",
      "1|Barcode Reader|BR-2|B-12",
      "2|Scanner|SC-1|S-77",
      "1"};
  EXPECT_EQ(lines(ui_.pages[0]), want);
}

// Each selection must be refused before any preview, with no transaction left open. Blank and
// whitespace-only selections give the same message; text that is not a plain number is quoted back
// in the error.
TEST_F(Reports, ComputerPropertiesRefusesAMissingOrMalformedSelection) {
  const struct {
    const char* selected;
    const char* error;
  } cases[] = {{"", kNoComputerSelected},
               {"   ", kNoComputerSelected},
               {"1 or 1=1", "'1 or 1=1' is not a valid computer ID."},
               {"1) union select", "'1) union select' is not a valid computer ID."}};
  for (const auto& c : cases) {
    // A fresh recorder per case, so one case's error text cannot leak into the next.
    RecordingUi ui;
    printComputerProperties(*dm_, nullptr, QStringLiteral("Acme"), QString::fromLatin1(c.selected), ui);
    EXPECT_EQ(ui.previews, 0) << c.selected;
    EXPECT_EQ(ui.errorText(), c.error) << c.selected;
    EXPECT_FALSE(dm_->QZIBTrans().active());
  }
}

TEST_F(Reports, ComputerWithoutAssetRowPrintsHeaderAndFooterOnly) {
  const int id = importComputer("ws-042");
  // Deleting the asset row leaves the computer without the data the properties sections draw on.
  exec(QStringLiteral("delete from qzcom002 where id=?"), {id});
  printComputerProperties(*dm_, nullptr, QStringLiteral("Acme"), QString::number(id), ui_);
  ASSERT_EQ(ui_.pages.size(), 1u);
  const auto got = lines(ui_.pages[0]);
  // Company, date, title and page number only. The date line is not compared because it follows
  // the real clock.
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], "Acme");
  EXPECT_EQ(got[2], "Computer General Information");
  EXPECT_EQ(got[3], "1");
}

TEST_F(Reports, LongSectionsContinueOnPagesThatRepeatTheHeaders) {
  // 150 extra programs make the software section run over at least three pages.
  const int id = importComputer("ws-042", "Debian GNU/Linux 12 (bookworm)", 150);
  addAsset(id);
  // A null RAM total must print as 0 MB on every page (checked below), not as an empty cell.
  exec(QStringLiteral("update qzcom000 set ramtot=null where id=?"), {id});
  printComputerProperties(*dm_, nullptr, QStringLiteral("Acme"), QString::number(id), ui_);
  ASSERT_GE(ui_.pages.size(), 3u) << ui_.errorText();
  std::vector<int> items;
  for (size_t p = 0; p < ui_.pages.size(); ++p) {
    const auto got = lines(ui_.pages[p]);
    EXPECT_EQ(got.front(), "Acme") << p;
    EXPECT_EQ(got[2], "Computer General Information") << p;
    // The computer's and the section's headers are reprinted.
    EXPECT_EQ(got[3].rfind("Computer Identification|:|WS-042", 0), 0u) << p;
    EXPECT_EQ(got[4], "Asset Tag|:|ASSET-0042|RAM|:|0 MB") << p;  // null RAM
    // Pages are numbered from 1 in the order generated.
    EXPECT_EQ(got.back(), std::to_string(p + 1)) << p;
    // Collects the item number, the first cell, of each extra program's row across all pages.
    for (const auto& l : got)
      if (l.find("|Tool ") != std::string::npos) items.push_back(std::stoi(l.substr(0, l.find('|'))));
  }
  ASSERT_EQ(items.size(), 150u);
  // Numbering runs on across page breaks without restarting. It starts at 3 because the fixture's
  // two programs sort before the "Tool" titles, so items[0] is 3 and items[149] is 152.
  for (size_t i = 0; i < items.size(); ++i) ASSERT_EQ(items[i], int(i) + 3);  // after Mail Reader and Office Suite
}

TEST_F(Reports, ComputerPropertiesLeavesATransactionItDidNotStart) {
  const int id = importComputer("ws-042");
  addAsset(id);
  // A transaction opened by the caller must survive the report, whether the report succeeds or
  // fails.
  dm_->QZIBTrans().start();
  printComputerProperties(*dm_, nullptr, QStringLiteral("Acme"), QString::number(id), ui_);
  EXPECT_EQ(ui_.previews, 1);
  EXPECT_TRUE(dm_->QZIBTrans().active());
  // A failure inside it is shown and leaves it active too.
  RecordingUi failing;
  // Makes the preview step fail with this text, which must reach the error box unchanged.
  failing.failPreview = "preview failed";
  printComputerProperties(*dm_, nullptr, QStringLiteral("Acme"), QString::number(id), failing);
  EXPECT_EQ(failing.errorText(), "preview failed");
  EXPECT_TRUE(dm_->QZIBTrans().active());
  // Closes the transaction this test opened, so the database is left without one.
  dm_->QZIBTrans().rollback();
}

// ---- the three listings ---------------------------------------------------------

TEST_F(Reports, LicenceDiscrepancyAddsPurchasedAndInstalledPerTitle) {
  // Each imported computer carries the fixture's Mail Reader, giving an installed base of 2.
  importComputer("ws-1");
  importComputer("ws-2");
  exec(QStringLiteral("insert into qzsys110 (software,liccount) values ('Mail Reader',5)"));
  // Purchases of the same title are summed: 5 + 5 prints as 10.
  exec(QStringLiteral("insert into qzsys110 (software,liccount) values ('Mail Reader',5)"));  // a second purchase
  exec(QStringLiteral("insert into qzsys110 (software,liccount) values ('Office Suite',3)"));
  // A title bought but installed nowhere still gets a row, with 1200 printed as 1,200.
  exec(QStringLiteral("insert into qzsys110 (software,liccount) values ('Unused Tool',1200)"));
  // With Office Suite entered here, its installed base is expected as 0, although every imported
  // computer has it installed.
  exec(QStringLiteral("insert into qzsys112 (software) values ('Office Suite')"));
  std::vector<std::vector<std::string>> runs;
  // Generating twice from the preview must give the same page both times, so generation does not
  // use up the data it reads.
  ui_.onPreview = [&](TqrReportForm& f) {
    for (int i = 0; i < 2; ++i) runs.push_back(lines(f.generate().at(0)));  // generated again from the preview
  };
  printSoftwareLicenseDiscrepancyReport(*dm_, nullptr, QStringLiteral("Acme"), ui_);
  ASSERT_EQ(runs.size(), 2u) << ui_.errorText();
  const std::vector<std::string> want = {"Acme",
                                         "Printed Date :|" + ui_.today(),
                                         "Software License Discrepancy Report",
                                         "Item|Software|No Of Purchased Licenses|Total Installed Base",
                                         "1|Mail Reader|10|2",
                                         "2|Office Suite|3|0",
                                         "3|Unused Tool|1,200|0",
                                         "1"};
  EXPECT_EQ(runs[0], want);
  EXPECT_EQ(runs[1], want);
  EXPECT_FALSE(dm_->QZIBTrans().active());
}

TEST(ReportNumbers, ThousandsSeparator) {
  // The grouping also holds for negatives: -1200 becomes "-1,200", with the sign before the first
  // group.
  const std::pair<qint64, const char*> cases[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"},
                                                  {-1200, "-1,200"}};
  for (const auto& [v, want] : cases) EXPECT_EQ(formatThousands(v).toStdString(), want);
}

TEST_F(Reports, ComputerSummaryListsByNameWithTheVersionText) {
  importComputer("ws-2");
  importComputer("ws-1", "Windows 11 Pro");
  // A computer never audited: its OS text is null and prints empty.
  dm_->execProc(QStringLiteral("SPCREATENEWWS"), {QString(), QStringLiteral("AAA-NEW"), QString(), QString()});
  printComputerSummaryListing(*dm_, nullptr, QStringLiteral("Acme"), ui_);
  ASSERT_EQ(ui_.pages.size(), 1u) << ui_.errorText();
  // The summary listing is set up in landscape, unlike the properties report.
  EXPECT_TRUE(ui_.lastForm.landscape);
  const auto got = lines(ui_.pages[0]);
  // Names print in upper case (ws-1 becomes WS-1). The OS text is followed by the version text in
  // brackets.
  const std::vector<std::string> want = {
      "Acme",
      "Printed Date :|" + ui_.today(),
      "Computer Summary Listing",
      "Item|Computer|OS|Total RAM(MB)|Total Page(MB)|Total Virtual(MB)|IP Address|Other Peripheral Count|Last Audit",
      "1|AAA-NEW|0",
      "2|WS-1|Windows 11 Pro [6.1.7601]|16251|18432|134217728|10.0.0.2|0|02/03/2024 15:45:00",
      "3|WS-2|Debian GNU/Linux 12 (bookworm) [6.1.7601]|16251|18432|134217728|10.0.0.2|0|02/03/2024 15:45:00",
      "1"};
  EXPECT_EQ(got, want);
}

TEST_F(Reports, OSSummaryGroupsAndRunsTheDetailNumberOn) {
  // Imported out of name order, so that grouping rather than import order decides the layout.
  importComputer("ws-b", "Windows 11 Pro");
  importComputer("ws-a");
  importComputer("ws-c", "Windows 11 Pro");
  printOSSummaryListing(*dm_, nullptr, QStringLiteral("Acme"), ui_);
  ASSERT_EQ(ui_.pages.size(), 1u) << ui_.errorText();
  std::vector<std::string> body;
  const auto got = lines(ui_.pages[0]);
  // Skips the four header lines and the final page number, and cuts each row at its RAM total,
  // leaving only the group heading or the item and name.
  for (size_t i = 4; i + 1 < got.size(); ++i) body.push_back(got[i].substr(0, got[i].find("|16251")));
  // Within a group the database's order is kept, so only the groups and the
  // running numbers are checked in order.
  ASSERT_EQ(body.size(), 5u);
  EXPECT_EQ(body[0], "OS:|Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(body[1], "1|WS-A");
  EXPECT_EQ(body[2], "OS:|Windows 11 Pro");
  // Only the name prefix is checked, since the two Windows rows may come in either order.
  EXPECT_EQ(body[3].substr(0, 5), "2|WS-");
  EXPECT_EQ(body[4].substr(0, 5), "3|WS-");
  EXPECT_EQ(got[3], "Item|Computer|Total RAM(MB)|Total Page(MB)|Total Virtual(MB)|IP Address|Other Peripheral Count|Last Audit");
}

TEST_F(Reports, EmptyInventoryPrintsHeaderAndFooterOnly) {
  // The three listings share a signature, so one loop drives them all.
  for (auto print : {printComputerSummaryListing, printOSSummaryListing, printSoftwareLicenseDiscrepancyReport}) {
    RecordingUi ui;
    print(*dm_, nullptr, QStringLiteral("Acme"), ui);
    ASSERT_EQ(ui.pages.size(), 1u) << ui.errorText();
    const auto got = lines(ui.pages[0]);
    // Company, date, title, headings and page number: no row lines.
    EXPECT_EQ(got.size(), 5u);  // company, date, title, headings, page number
    EXPECT_EQ(got.back(), "1");
  }
}

TEST_F(Reports, AFailureIsShownAndRolledBackOnEveryReport) {
  // A settings value of the wrong type makes the report's settings read fail.
  plat::Registry reg(hkcu_);
  // Writing DBPATH as an integer makes the report's string read of its settings fail.
  ASSERT_TRUE(reg.openKey(kSettingsKey, true));
  reg.writeInteger("DBPATH", 7);
  reg.closeKey();
  const int id = importComputer("ws-042");
  addAsset(id);
  // Wrapped in lambdas so that the properties report, which needs a computer id, shares the loop
  // with the three listings.
  std::function<void(ReportUi&)> prints[] = {
      [&](ReportUi& ui) { printComputerProperties(*dm_, nullptr, "Acme", QString::number(id), ui); },
      [&](ReportUi& ui) { printSoftwareLicenseDiscrepancyReport(*dm_, nullptr, "Acme", ui); },
      [&](ReportUi& ui) { printComputerSummaryListing(*dm_, nullptr, "Acme", ui); },
      [&](ReportUi& ui) { printOSSummaryListing(*dm_, nullptr, "Acme", ui); }};
  for (auto& print : prints) {
    RecordingUi ui;
    print(ui);
    // Every report shows the same settings error, prints no page and leaves no transaction open.
    EXPECT_EQ(ui.errorText(), "Invalid data type for 'DBPATH'");
    EXPECT_TRUE(ui.pages.empty());
    EXPECT_FALSE(dm_->QZIBTrans().active());
  }
}

// The spreadsheet export of rows as the database driver hands them over:
// texts stay texts, number columns are numbers.
TEST_F(Reports, SpreadsheetOfDatabaseRowsKeepsTextsAsTextsAndNumberColumnsAsNumbers) {
  // A name, asset tag and serial that look like numbers, to see that text columns are not turned
  // into numbers.
  const int id = importComputer("000123");
  addAsset(id);
  // A 20-digit serial, beyond any exact integer in a double, and a virtual total with decimals.
  exec(QStringLiteral("update qzcom000 set assettag=?,serialno=?,virtot=? where id=?"),
       {QStringLiteral("000123"), QStringLiteral("12345678901234567890"), 134217727.99, id});
  // A version with a trailing zero, which would become 0.27 if exported as a number.
  exec(QStringLiteral("update qzcom050 set dispver=? where id=? and software=?"), {QStringLiteral("0.270"), id, QStringLiteral("Mail Reader")});
  exec(QStringLiteral("insert into qzsys110 (software,liccount) values ('Mail Reader',1500)"));
  QTemporaryDir out;
  // Keyed by shown text, so if the same text appears in several cells, the last cell read decides
  // the type.
  std::map<std::string, std::string> types;  // shown text -> cell type
  ui_.onPreview = [&](TqrReportForm& f) {
    // The file is named after the form, so the three reports' exports do not overwrite each other.
    const QString path = out.path() + QStringLiteral("/%1.xml").arg(f.objectName());
    exportReport(f, f.generate(), ExportFormat::Excel, path);
    const readers::Sheet sheet = readers::readSpreadsheet(path);
    // Fails only this preview's lambda; the print call still returns normally.
    ASSERT_TRUE(sheet.error.isEmpty()) << sheet.error.toStdString();
    for (const auto& row : sheet.rows)
      for (const readers::SheetCell& c : row) types[c.shown().toStdString()] = c.type.toStdString();
  };
  printComputerProperties(*dm_, nullptr, QStringLiteral("Acme"), QString::number(id), ui_);
  printComputerSummaryListing(*dm_, nullptr, QStringLiteral("Acme"), ui_);
  printSoftwareLicenseDiscrepancyReport(*dm_, nullptr, QStringLiteral("Acme"), ui_);
  ASSERT_EQ(ui_.previews, 3) << ui_.errorText();
  // Text columns stay strings even when their content is all digits. Number columns stay numbers
  // even when shown with a thousands separator, as 1,500 is.
  const std::pair<const char*, const char*> want[] = {
      {"000123", "String"},        {"12345678901234567890", "String"}, {"0.270", "String"},
      {"16251", "Number"},         {"18432", "Number"},                {"134217727.99", "Number"},
      {"1,500", "Number"}};
  for (const auto& [text, type] : want) EXPECT_EQ(types[text], type) << text;
}

// ---- values that break a file ---------------------------------------------------------

// Values real scan files carry that break a file format, a terminal or a
// reader, with what every export shows for each: a control character as
// its picture, a line or paragraph separator as a line break, the rest as
// it is.
struct HostileValue {
  // Label used in failure messages.
  const char* what;
  // The text written into the scan file.
  QString value;
  // What the preview and every export are expected to show for it.
  QString shown;
};
// Each value is imported as a program title on one computer.
const HostileValue kHostileTitles[] = {
    {"control characters", QStringLiteral("CTL\x01X\x07Y\x1b" "Z\x0bW\x7f" "D"),
     QStringLiteral("CTL\u2401X\u2407Y\u241bZ\u240bW\u2421D")},
    {"line separator", QStringLiteral("Line\u2028After"), QStringLiteral("Line\nAfter")},
    {"paragraph separator", QStringLiteral("Para\u2029Tail"), QStringLiteral("Para\nTail")},
    {"CJK", QStringLiteral("\u4E2D\u6587\u529E\u516C\u8F6F\u4EF6"), QStringLiteral("\u4E2D\u6587\u529E\u516C\u8F6F\u4EF6")},
    {"combining marks", QStringLiteral("Cafe\u0301 Re\u0301sume\u0301 Tool"), QStringLiteral("Cafe\u0301 Re\u0301sume\u0301 Tool")},
    {"emoji", QStringLiteral("Emoji \U0001F600\U0001F680 Tool"), QStringLiteral("Emoji \U0001F600\U0001F680 Tool")},
};
// Figures of 17 significant digits for NUMERIC(18,2) columns, which no
// double holds: read back through one as ...345.69, refused as 1e15 on
// import, stored through one as ...765.44.
const QString kTotals[] = {QStringLiteral("123456789012345.68"), QStringLiteral("999999999999999.99"),
                           QStringLiteral("987654321098765.43")};
// An OS text with non-Latin characters, expected back as itself followed by the version suffix.
const QString kChineseOs = QStringLiteral("\u4E2D\u6587\u7248 Windows 7 \u65D7\u8230\u7248");

// A character that no export may carry as it is: C0 and C1 controls but
// the line feed, DEL, line and paragraph separators, U+FFFE and U+FFFF, and
// a surrogate without its pair.
bool uncarriable(const QString& s) {
  // Walks UTF-16 code units, so a character outside the BMP is seen as a surrogate pair.
  for (qsizetype i = 0; i < s.size(); ++i) {
    const char16_t c = s[i].unicode();
    // A tab (0x09) or DEL (0x7F) counts, the line feed does not. Since a char16_t tops out at
    // 0xFFFF, c >= 0xFFFE matches only U+FFFE and U+FFFF.
    if ((c < 0x20 && c != '\n') || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c >= 0xFFFE) return true;
    // A high surrogate at the end of the string, or followed by anything but a low surrogate, is
    // unpaired.
    if (QChar::isHighSurrogate(c) && (i + 1 == s.size() || !QChar::isLowSurrogate(s[i + 1].unicode()))) return true;
    // A low surrogate at the start of the string, or not after a high surrogate, is unpaired. A
    // well-formed emoji (a high unit then a low unit) passes both checks.
    if (QChar::isLowSurrogate(c) && (i == 0 || !QChar::isHighSurrogate(s[i - 1].unicode()))) return true;
  }
  return false;
}

TEST_F(Reports, HostileValuesFromAScanFileReachEveryExportAsThePreviewShowsThem) {
  // A computer's scan text with its own OS, page and virtual totals and programs.
  auto importScan = [&](const char* name, const QString& os, const QString& pageTotal, const QString& virtualTotal,
                        const QStringList& programs) {
    // Starts from the fixture scan with this computer's name and OS.
    QStringList scan = scanText(name, os.toStdString());
    const qsizetype memory = scan.indexOf(QStringLiteral("<MEMORY>"));
    const qsizetype software = scan.indexOf(QStringLiteral("</SOFTWARE>"));
    EXPECT_TRUE(memory >= 0 && software >= 0);
    // The second and third lines after the MEMORY tag take the page and virtual totals.
    scan[memory + 2] = QLatin1Char('=') + pageTotal;
    scan[memory + 3] = QLatin1Char('=') + virtualTotal;
    // Inserting at the same index from last to first keeps the given order: for [a, b], b goes in
    // first and a then lands before it.
    for (qsizetype i = programs.size() - 1; i >= 0; --i) scan.insert(software, programs[i]);
    const int id = dm_->execProc(QStringLiteral("SPCREATENEWWS"),
                                 {QStringLiteral("Office"), QString::fromLatin1(name), QString(), QStringLiteral("alice")})[0]
                       .toInt();
    dm_->ImportScanText(scan, id, log_);
    return id;
  };
  QStringList programs;
  int n = 0;
  // Each hostile value becomes a program title with the same nine-line layout scanText uses,
  // versioned 1.1, 1.2 and so on.
  for (const HostileValue& h : kHostileTitles) {
    ++n;
    programs << QLatin1Char('=') + h.value << QStringLiteral("=1.%1").arg(n) << QStringLiteral("=20240101")
             << QStringLiteral("=C:\\Tools") << QStringLiteral("=") << QStringLiteral("=P-%1").arg(n)
             << QStringLiteral("=Tool Makers") << QStringLiteral("=") << QStringLiteral("=");
  }
  // The hostile titles, the non-Latin OS and two 17-digit totals all go on one computer.
  const int id = importScan("ws-042", kChineseOs, kTotals[0], kTotals[1], programs);
  importComputer("ws-043");  // plain values, to line the others up against
  // A third computer carries the last long total, as its page total.
  importScan("ws-044", QStringLiteral("Windows 11 Pro"), kTotals[2], QStringLiteral("18432"), {});

  QTemporaryDir out;
  // Set this variable to keep the exported files for inspection after the test.
  if (qEnvironmentVariableIsSet("QZ_KEEP_REPORT_FILES")) out.setAutoRemove(false);
  std::map<QString, std::vector<QrPage>> previews;  // by report form
  std::map<QString, QImage> firstPages;
  std::map<QString, std::map<ExportFormat, QStringList>> files;
  // For each report: generate the pages, render the first page at scale 1.0, and export those same
  // pages in every format. The checks below then compare preview and exports page for page.
  ui_.onPreview = [&](TqrReportForm& f) {
    const QString name = f.objectName();
    previews[name] = f.generate();
    firstPages[name] = f.pageImage(previews[name][0], 1.0);
    for (ExportFormat format : exportFormats())
      files[name][format] = exportReport(f, previews[name], format,
                                         out.path() + QLatin1Char('/') + name + QLatin1Char('.') + exportExtension(format));
  };
  printComputerProperties(*dm_, nullptr, QStringLiteral("Acme"), QString::number(id), ui_);
  printSoftwareLicenseDiscrepancyReport(*dm_, nullptr, QStringLiteral("Acme"), ui_);
  printComputerSummaryListing(*dm_, nullptr, QStringLiteral("Acme"), ui_);
  printOSSummaryListing(*dm_, nullptr, QStringLiteral("Acme"), ui_);
  ASSERT_EQ(ui_.previews, 4) << ui_.errorText();
  // Object names of the forms checked one by one below; the OS summary is checked only through the
  // loops over all forms.
  const QString properties = QStringLiteral("qrcompprop1"), licences = QStringLiteral("qrslForm1"),
                summary = QStringLiteral("qrCompSumm1");
  ASSERT_EQ(previews.size(), 4u);

  // The preview: each value whole, line breaks where the separators were.
  std::set<QString> texts;
  // Every text item on every page of every report is collected, and none may hold a character from
  // uncarriable.
  for (const auto& [form, pages] : previews)
    for (const QrPage& p : pages)
      for (const QrTextItem& t : p.texts) {
        texts.insert(t.text);
        EXPECT_FALSE(uncarriable(t.text)) << form.toStdString() << ": " << t.text.toStdString();
        if (t.text.contains(QLatin1Char('\n'))) {
          EXPECT_TRUE(t.wrap) << t.text.toStdString();
          // Wrapping a multi-line text at its own width must give back the same text, so it breaks
          // only at its line feeds.
          EXPECT_EQ(qrWrapLines(t.text, t.font, t.rect.width()).join(QLatin1Char('\n')), t.text);
        }
      }
  // texts is a set, so a count of 1 means the shown form appears somewhere. For example, the
  // line-separator title must appear as "Line", a line feed, then "After".
  for (const HostileValue& h : kHostileTitles) EXPECT_EQ(texts.count(h.shown), 1u) << h.what;
  // The long totals must appear digit for digit, so they are not passed through a double.
  for (const QString& figure : {kTotals[0], kTotals[1], kTotals[2], kChineseOs + QStringLiteral(" [6.1.7601]")})
    EXPECT_EQ(texts.count(figure), 1u) << figure.toStdString();
  // The picture the preview, the images and the PDF draw: the line after a
  // separator is drawn within its text's box.
  for (const QrTextItem& t : previews[properties][0].texts) {
    if (!t.text.contains(QStringLiteral("After"))) continue;
    const double step = qrLineHeight(t.font);
    // The box where the second line, "After", should be drawn: one line height below the item's
    // top, as wide as the word.
    const QRect second = QRectF(t.rect.left(), t.rect.top() + step, QFontMetricsF(t.font).horizontalAdvance("After"), step).toAlignedRect();
    EXPECT_LE(second.bottom(), t.rect.bottom() + 1) << "the box holds one line";
    int dark = 0;
    for (int y = second.top(); y <= second.bottom(); ++y)
      for (int x = second.left(); x <= second.right(); ++x) dark += qGray(firstPages[properties].pixel(x, y)) < 128;
    // The page image's coordinates are taken to match the item rectangles, since the page was
    // rendered at scale 1.0. More than 20 dark pixels means the second line was drawn.
    EXPECT_GT(dark, 20);
  }

  // The spreadsheet: XML 1.0, the values as texts, the long figures too.
  for (const auto& [form, byFormat] : files) {
    // The first file of the spreadsheet export.
    const QString xml = byFormat.at(ExportFormat::Excel)[0];
    // An empty string means the XML parsed without errors.
    EXPECT_EQ(readers::xmlErrors(xml).toStdString(), "") << form.toStdString();
    const readers::Sheet sheet = readers::readSpreadsheet(xml);
    EXPECT_TRUE(sheet.error.isEmpty()) << form.toStdString() << ": " << sheet.error.toStdString();
    // Every collected text that a cell carries as its data is removed. What is left in texts is
    // then only what no cell holds.
    for (const auto& row : sheet.rows)
      for (const readers::SheetCell& c : row)
        if (texts.count(c.data)) texts.erase(c.data);
  }
  // After the loop, each hostile title, in its shown form, must have been found as some cell's
  // data.
  for (const HostileValue& h : kHostileTitles) EXPECT_EQ(texts.count(h.shown), 0u) << h.what << " is no cell";
  // The long totals must be cell data as full text, not as a rounded number.
  for (const QString& figure : kTotals) EXPECT_EQ(texts.count(figure), 0u) << "no cell shows " << figure.toStdString();
  QString error;
  // Reads the summary sheet back as a spreadsheet program displays it. Each total must appear on
  // exactly one displayed line.
  const QStringList calc = readers::spreadsheetAsShown(files[summary][ExportFormat::Excel][0], out.path(), error);
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  for (const QString& figure : kTotals) EXPECT_EQ(calc.filter(figure).size(), 1) << calc.join('\n').toStdString();

  // Text: safe to print on a terminal, its columns in line on the screen.
  for (const auto& [form, byFormat] : files) {
    const QString path = byFormat.at(ExportFormat::Text)[0];
    const QByteArray bytes = readAll(path);
    // The cast to uchar lets multi-byte UTF-8 bytes pass; bytes below 0x20 other than the line
    // feed fail. DEL (0x7F) passes this check and is caught by uncarriable just below.
    for (char c : bytes) EXPECT_TRUE(c == '\n' || uchar(c) >= 0x20) << form.toStdString() << ": byte " << int(c);
    EXPECT_FALSE(uncarriable(QString::fromUtf8(bytes))) << form.toStdString();
    // The text after each separator must reach these reports' text files.
    if (form == properties || form == licences) {
      EXPECT_TRUE(bytes.contains("After") && bytes.contains("Tail")) << form.toStdString();
    }
  }
  // For each needle, the display width of the last text line that contains it.
  auto widthsOfLinesWith = [&](const QString& form, const QStringList& needles) {
    const QString path = files[form][ExportFormat::Text][0];
    const QStringList text = QString::fromUtf8(readAll(path)).split(QLatin1Char('\n'));
    QString why;
    const std::vector<int> widths = readers::displayWidths(path, why);
    EXPECT_TRUE(why.isEmpty()) << why.toStdString();
    std::map<QString, int> out;
    for (qsizetype i = 0; i < text.size() && size_t(i) < widths.size(); ++i)
      for (const QString& needle : needles)
        if (text[i].contains(needle)) out[needle] = widths[size_t(i)];
    // Every needle must be found on some line.
    EXPECT_EQ(out.size(), size_t(needles.size())) << text.join('\n').toStdString();
    return out;
  };
  // Each licence line ends in its right-aligned count; so does the plain title's.
  QStringList titles = {QStringLiteral("Mail Reader")};
  // Only the part before the first line break is searched; for the line-separator title that is
  // "Line".
  for (const HostileValue& h : kHostileTitles) titles << h.shown.section(QLatin1Char('\n'), 0, 0);
  const auto titleWidths = widthsOfLinesWith(licences, titles);
  // Every title's line has the plain Mail Reader line's width. Wide, combining and emoji
  // characters therefore do not push the right-aligned count out of place.
  for (const auto& [title, width] : titleWidths)
    EXPECT_EQ(width, titleWidths.at(titles[0])) << title.toStdString();
  // The computer with the non-Latin OS and long totals lines up with the plain one.
  const auto computers = widthsOfLinesWith(summary, {QStringLiteral("WS-042"), QStringLiteral("WS-043")});
  EXPECT_EQ(computers.at(QStringLiteral("WS-042")), computers.at(QStringLiteral("WS-043")));

  // HTML as the browser shows it: blanks kept, nothing cut after a separator.
  const readers::BrowserView page = readers::viewInBrowser(files[properties][ExportFormat::Html][0]);
  ASSERT_TRUE(page.error.isEmpty()) << page.error.toStdString();
  // The double blank in the capacity text must survive rendering.
  EXPECT_TRUE(page.shown.contains(QStringLiteral("C:  476837.16 MB"))) << page.shown.join(" | ").toStdString();
  for (const HostileValue& h : kHostileTitles)
    EXPECT_TRUE(page.shown.contains(h.shown)) << h.what << ": " << page.shown.join(" | ").toStdString();
  // No text may be cut off by its box.
  EXPECT_TRUE(page.clipped.isEmpty()) << page.clipped.join(" | ").toStdString();

  // PDF: the text after a separator is drawn.
  const QString pdf = readers::pdfText(files[properties][ExportFormat::Pdf][0]);
  EXPECT_TRUE(pdf.contains(QStringLiteral("After")) && pdf.contains(QStringLiteral("Tail"))) << pdf.toStdString();
  // RTF: no raw control character reaches the word processor.
  for (const auto& [form, byFormat] : files)
    for (char c : readAll(byFormat.at(ExportFormat::Rtf)[0]))
      EXPECT_TRUE(c == '\n' || uchar(c) >= 0x20) << form.toStdString() << ": byte " << int(c);
}

// The viewer an export is opened with is started as a detached program; it
// must not hold the inventory database open after the tracker ends.
TEST_F(Reports, AProgramStartedToShowAnExportInheritsNoOpenDatabaseFile) {
  // Importing leaves the engine holding the database file open.
  importComputer("ws-042");  // the engine has the database file open
  // The step the tracker performs before starting a viewer, run before the detached start below.
  beforeStartingAViewer();
  const QString out = dir_.path() + QStringLiteral("/fds.txt");
  // The shell lists its own open descriptors into a .part file and renames it, so the file only
  // appears once complete.
  ASSERT_TRUE(QProcess::startDetached(QStringLiteral("/bin/sh"),
                                      {QStringLiteral("-c"), QStringLiteral("ls -l /proc/$$/fd > '%1.part'; mv '%1.part' '%1'").arg(out)}));
  // Waits at most 200 × 25 ms, that is 5 seconds, for the listing.
  for (int i = 0; i < 200 && !QFile::exists(out); ++i) QThread::msleep(25);
  const QString fds = QString::fromUtf8(qrtest::readAll(out));
  ASSERT_FALSE(fds.isEmpty());
  // No inherited descriptor may point at the database file.
  EXPECT_FALSE(fds.contains(QStringLiteral("quarvane.fdb"))) << fds.toStdString();
}

TEST_F(Reports, ReportSettingsAreReadAndTheLanguageTextsReachEveryForm) {
  importComputer("ws-042");
  // A caption keyed by a header label's name replaces it on every report.
  ASSERT_TRUE(QDir(g_.ProgramFolder).mkpath(QStringLiteral("language")));
  QFile lng(g_.ProgramFolder + QStringLiteral("language/english.lng"));
  ASSERT_TRUE(lng.open(QIODevice::WriteOnly));
  // The caption is keyed by the header label's name; its text replaces "Printed Date :" on the
  // reports.
  lng.write("[caption]\nvyxlPrintedDate=Gedruckt :\n");
  lng.close();
  printComputerSummaryListing(*dm_, nullptr, QStringLiteral("Acme"), ui_);
  EXPECT_EQ(lines(ui_.pages[0])[1], "Gedruckt :|" + ui_.today());
  printOSSummaryListing(*dm_, nullptr, QStringLiteral("Acme"), ui_);
  EXPECT_EQ(lines(ui_.pages[0])[1], "Gedruckt :|" + ui_.today());
  ASSERT_EQ(ui_.previews, 2);
  // The first report created the settings key with its defaults.
  plat::Registry reg(hkcu_);
  // The reports create the settings key with defaults when it is missing. The date format default
  // matches the dd/mm/yyyy dates the tests expect.
  ASSERT_TRUE(reg.openKeyReadOnly(kSettingsKey));
  EXPECT_EQ(reg.readString("DATEFORMAT"), "dd/mm/yyyy");
}

}  // namespace
