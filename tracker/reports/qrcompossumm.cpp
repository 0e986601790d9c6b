/*
 * Builds and prints the operating-system listing. It reuses the summary listing's paper and
 * columns and adds a group header that names each operating system above its computers.
 * printOSSummaryListing stores the company name and title in the settings, builds the form, and
 * has runReport open the query through openComputers.
 */
#include "tracker/reports/qrcompossumm.h"

#include "tracker/core/qzmeldm.h"
#include "tracker/reports/qrcompsumm.h"

namespace {

// Ordering by osversion keeps each system's computers together under one OS header. This statement
// binds no values.
const char* kSql =
    "select a.osversion as OS,a.machinename, a.ramtot,cast(a.pagtot as varchar(24)) as pagtot,"
    "cast(a.virtot as varchar(24)) as virtot,a.pcount,a.ipaddress,a.lastaudit "
    "from qzcom000 a order by a.osversion";

}  // namespace

TqrCompOSSumm1::TqrCompOSSumm1(Tdm& dm, QWidget* parent) : TqrReportForm(dm, parent) {
  setObjectName(QStringLiteral("qrCompOSSumm1"));
  setSummaryPaper(*this);
  // false drops the OS column, since the group header already names the system, and true centres
  // the IP address.
  addSummaryColumns(*this, false, true);
  QRGroup1 = addBand(TqrBand::Kind::GroupHeader, QStringLiteral("QRGroup1"), 20);
  QRGroup1->expression = QStringLiteral("os");
  const QFont bold = qrFont(10, true);
  QRGroup1->add(TqrControl::Kind::Label, QStringLiteral("lblOS"), QStringLiteral("OS:"), {0, 2, 30, 16}, bold);
  QRGroup1->add(TqrControl::Kind::DataField, QStringLiteral("qros"), QStringLiteral("os"), {34, 2, 600, 16}, bold);
  QRBand4 = addBand(TqrBand::Kind::GroupFooter, QStringLiteral("QRBand4"), 16);
  QRGroup1->footer = QRBand4;
  FormCreate();
}

BoundStatement osSummaryStatement() { return {QString::fromLatin1(kSql), {}}; }

void TqrCompOSSumm1::openComputers() {
  const BoundStatement s = osSummaryStatement();
  // kExactColumns reads pagtot and virtot as their decimal text, matching the casts in kSql.
  dataSet = openQuery(dm(), s.sql, s.args, kExactColumns);
}

void printOSSummaryListing(Tdm& dm, QWidget* parent, const QString& companyName, ReportUi& ui) {
  dm.settings().ReportCompanyName = companyName;
  dm.settings().ReportTitle = QString::fromLatin1(kOSSummaryTitle);
  TqrCompOSSumm1 form(dm);
  runReport(dm, form, ui, parent, [&] { form.openComputers(); });
}
