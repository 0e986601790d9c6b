/*
 * Builds the computer summary listing and holds the layout it shares with the operating-system
 * listing. setSummaryPaper sets landscape and the side margins. addSummaryColumns puts each
 * column's heading on the page header QRBand1 and its field on the detail band QRBand2 at the same
 * x and width, so headings and values line up. openComputers runs computerSummaryStatement with
 * kExactColumns. printComputerSummaryListing stores the company name and title before it builds
 * and runs the form.
 */
#include "tracker/reports/qrcompsumm.h"

#include "tracker/core/qzmeldm.h"

namespace {

// The four arguments wrap the version parts. osversion "X" with major 1, minor 2 and build 3 gives
// "X [1.2.3]", and each cast is sized to its bound text.
const char* kSql =
    "select a.machinename,a.osversion||cast(? as varchar(2))||a.major||cast(? as varchar(1))||a.minor"
    "||cast(? as varchar(1))||a.build||cast(? as varchar(1)) as OS, a.ramtot,"
    "cast(a.pagtot as varchar(24)) as pagtot,cast(a.virtot as varchar(24)) as virtot,a.pcount,"
    "a.ipaddress,a.lastaudit from qzcom000 a order by a.machinename";

}  // namespace

// The NUMERIC(18,2) columns, read as their decimal text.
const QStringList kExactColumns = {QStringLiteral("PAGTOT"), QStringLiteral("VIRTOT")};

// The listing columns: heading on the page header, field on the detail band.
void addSummaryColumns(TqrReportForm& form, bool withOs, bool centreIp) {
  const QFont font = qrFont(10);
  struct Col {
    const char* heading;
    const char* field;
    double x, w;
    QrAlign align;
  };
  QList<Col> cols = {{"Item", nullptr, 0, 40, QrAlign::Right},
                     {"Computer", "machinename", 48, 140, QrAlign::Left}};
  if (withOs) cols << Col{"OS", "os", 194, 220, QrAlign::Left};
  // Without the OS column, each later column moves 220 left, the OS column's width. Total RAM then
  // starts at 200 instead of 420, just past the Computer column's end at 188.
  const double s = withOs ? 0 : -220;  // without the OS column the rest moves left
  cols << Col{"Total RAM(MB)", "ramtot", 420 + s, 70, QrAlign::Right}
       << Col{"Total Page(MB)", "pagtot", 495 + s, 75, QrAlign::Right}
       << Col{"Total Virtual(MB)", "virtot", 575 + s, 85, QrAlign::Right}
       << Col{"IP Address", "ipaddress", 668 + s, 105, centreIp ? QrAlign::Center : QrAlign::Left}
       << Col{"Other Peripheral Count", "pcount", 778 + s, 75, QrAlign::Right}
       << Col{"Last Audit", "lastaudit", 858 + s, 150, QrAlign::Center};
  // A page header 140 high lets the 54-high headings at 82 end at 136.
  form.QRBand1->height = 140;
  form.QRBand2->height = 16;
  for (const Col& c : cols) {
    // The Item column has no field. Its heading is named lbldetailno, and the detail band gets a
    // detail-number control in place of a data field.
    const QString name = QString::fromLatin1(c.field ? c.field : "detailno");
    form.QRBand1->add(TqrControl::Kind::Label, QStringLiteral("lbl") + name, QString::fromLatin1(c.heading),
                      {c.x, 82, c.w, 54}, font, c.align);
    if (c.field)
      form.QRBand2->add(TqrControl::Kind::DataField, QStringLiteral("qr") + name, QString::fromLatin1(c.field),
                        {c.x, 0, c.w, 16}, font, c.align);
    else
      form.QRBand2->add(TqrControl::Kind::SysDetailNo, QStringLiteral("QRSysData3"), QString(), {c.x, 0, c.w, 16},
                        font, c.align);
  }
}

// Landscape Letter; 12.7 mm top and bottom, 6.35 mm left and right.
void setSummaryPaper(TqrReportForm& form) {
  form.marginLeft = form.marginRight = 24;
  form.setLandscape(true);
}

TqrCompSumm1::TqrCompSumm1(Tdm& dm, QWidget* parent) : TqrReportForm(dm, parent) {
  setObjectName(QStringLiteral("qrCompSumm1"));
  setSummaryPaper(*this);
  addSummaryColumns(*this, true, false);
  FormCreate();
}

BoundStatement computerSummaryStatement() {
  return {QString::fromLatin1(kSql),
          {QStringLiteral(" ["), QStringLiteral("."), QStringLiteral("."), QStringLiteral("]")}};
}

void TqrCompSumm1::openComputers() {
  const BoundStatement s = computerSummaryStatement();
  // kExactColumns makes pagtot and virtot arrive as decimal text, matching the varchar casts in
  // kSql.
  dataSet = openQuery(dm(), s.sql, s.args, kExactColumns);
}

void printComputerSummaryListing(Tdm& dm, QWidget* parent, const QString& companyName, ReportUi& ui) {
  dm.settings().ReportCompanyName = companyName;
  dm.settings().ReportTitle = QString::fromLatin1(kComputerSummaryTitle);
  TqrCompSumm1 form(dm);
  runReport(dm, form, ui, parent, [&] { form.openComputers(); });
}
