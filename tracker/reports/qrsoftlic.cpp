/*
 * Builds the software licence discrepancy report. One query gives, per title, a row of installed
 * counts (only for titles not listed in qzsys112) and a row of purchased licences. The group on
 * "software" brings a title's rows together: the detail band adds them up, and the footer band
 * prints one numbered line with both totals and then clears them for the next title.
 */
#include "tracker/reports/qrsoftlic.h"

#include "tracker/core/qzmeldm.h"

namespace {

// The installations per title are kept as counts (QZSYS111 and QZSYS113,
// which together count each title's qzcom050 rows), so the report reads
// one row per title rather than every installed program. UNION ALL: two
// purchases of the same title and count are two purchases.
const char* kSql =
    "select a.software,sum(a.instcount) as totinstalled,0 as liccount from "
    "(select software,instcount from qzsys111 union all select software,instcount from qzsys113) a "
    "where not exists (select 1 from qzsys112 x where x.software=a.software) "
    "group by a.software having sum(a.instcount)>0 "
    "union all select b.software,0 as totinstalled,b.liccount from qzsys110 b order by 1";

}  // namespace

// Puts a comma before each group of three digits, counting from the right. For example, 1234567
// becomes "1,234,567", -1234 becomes "-1,234", and 999 stays "999".
QString formatThousands(qint64 value) {
  QString digits = QString::number(value < 0 ? -value : value);
  // For "1234567" (size 7), the commas go in at 4 and then at 1. The earlier insert does not shift
  // the later one, which is to its left.
  for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(','));
  return value < 0 ? QLatin1Char('-') + digits : digits;
}

TqrslForm1::TqrslForm1(Tdm& dm, QWidget* parent) : TqrReportForm(dm, parent) {
  setObjectName(QStringLiteral("qrslForm1"));
  const QFont bold = qrFont(10, true);
  const QFont small = qrFont(8);
  // The header band is 118 high, and its column captions sit in its lower 32 units, at y 82.
  QRBand1->height = 118;
  QRBand1->add(TqrControl::Kind::Label, QStringLiteral("lblItem"), QStringLiteral("Item"), {0, 82, 40, 32}, bold,
               QrAlign::Right);
  QRBand1->add(TqrControl::Kind::Label, QStringLiteral("lblSoftware"), QStringLiteral("Software"), {50, 82, 390, 32}, bold);
  QRBand1->add(TqrControl::Kind::Label, QStringLiteral("lblLicences"), QStringLiteral("No Of Purchased\nLicenses"),
               {450, 82, 130, 32}, bold, QrAlign::Center);
  QRBand1->add(TqrControl::Kind::Label, QStringLiteral("lblInstalled"), QStringLiteral("Total Installed\nBase"),
               {590, 82, 130, 32}, bold, QrAlign::Center);

  // The group header and the detail band are only 2 high, so nothing visible prints per row. Each
  // title shows only through the footer band.
  QRGroup1 = addBand(TqrBand::Kind::GroupHeader, QStringLiteral("QRGroup1"), 2);
  QRGroup1->expression = QStringLiteral("software");
  QRBand4 = addBand(TqrBand::Kind::Detail, QStringLiteral("QRBand4"), 2);
  // The base detail band prints one line per title, as the group's footer.
  QRBand2->kind = TqrBand::Kind::GroupFooter;
  QRBand2->height = 16;
  QRGroup1->footer = QRBand2;
  qrItem = QRBand2->add(TqrControl::Kind::Label, QStringLiteral("qrItem"), QString(), {0, 0, 40, 16}, small,
                        QrAlign::Right);
  qrsoft1 = QRBand2->add(TqrControl::Kind::DataField, QStringLiteral("qrsoft1"), QStringLiteral("software"),
                         {50, 0, 390, 16}, small);
  qrlictot = QRBand2->add(TqrControl::Kind::Label, QStringLiteral("qrlictot"), QString(), {450, 0, 110, 16}, small,
                          QrAlign::Right);
  qrinstot = QRBand2->add(TqrControl::Kind::Label, QStringLiteral("qrinstot"), QString(), {590, 0, 110, 16}, small,
                          QrAlign::Right);
  qrlictot->number = qrinstot->number = true;  // sums of number columns

  // A title can have both an installations row and a licence row, with 0 in the other column, so
  // both values are added from every row. Adding 0 leaves a total as it was.
  QRBand4->beforePrint = [this](bool&) {
    if (const QrRow* row = currentRow()) {
      FLicenceTotal += row->value(QStringLiteral("liccount")).toLongLong();
      FInstalledTotal += row->value(QStringLiteral("totinstalled")).toLongLong();
    }
    qrItem->caption = QString::number(FItemNo);
  };
  QRBand2->beforePrint = [this](bool&) {
    qrlictot->caption = formatThousands(FLicenceTotal);
    qrinstot->caption = formatThousands(FInstalledTotal);
  };
  // Runs after the footer line is printed, so the next title starts again from zero and gets the
  // next item number.
  QRBand2->afterPrint = [this] {
    FLicenceTotal = 0;
    FInstalledTotal = 0;
    ++FItemNo;
  };
  // Resets the numbering once the whole report has printed, so another run starts again at item 1.
  afterPrint = [this] { FItemNo = 1; };
  FormCreate();
}

// The query takes no bound arguments.
BoundStatement licenceStatement() { return {QString::fromLatin1(kSql), {}}; }

void TqrslForm1::openLicences() {
  const BoundStatement s = licenceStatement();
  dataSet = openQuery(dm(), s.sql, s.args);
}

void printSoftwareLicenseDiscrepancyReport(Tdm& dm, QWidget* parent, const QString& companyName, ReportUi& ui) {
  // These settings are written before the form is made, so they are already set when it is built
  // and run.
  dm.settings().ReportCompanyName = companyName;
  dm.settings().ReportTitle = QString::fromLatin1(kLicenceReportTitle);
  TqrslForm1 form(dm);
  runReport(dm, form, ui, parent, [&] { form.openLicences(); });
}
