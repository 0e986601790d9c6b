#pragma once
// The computer summary listing: one line per computer, sorted by name.
#include <QString>
#include <QStringList>

#include "tracker/core/qzmeldm.h"
#include "tracker/reports/qrbaseform.h"

class TqrCompSumm1 : public TqrReportForm {
  Q_OBJECT
 public:
  explicit TqrCompSumm1(Tdm& dm, QWidget* parent = nullptr);
  void openComputers();
};

// Shared with the operating-system listing: landscape Letter with 12.7 mm
// top and bottom and 6.35 mm side margins, and the listing's columns
// (headings on the page header, fields on the detail band).
void setSummaryPaper(TqrReportForm& form);
void addSummaryColumns(TqrReportForm& form, bool withOs, bool centreIp);
// The listings' NUMERIC columns, which their statements read as text.
extern const QStringList kExactColumns;

// The statement openComputers runs.
BoundStatement computerSummaryStatement();

inline constexpr const char* kComputerSummaryTitle = "Computer Summary Listing";

// The main window's "Print Computer Summary Listing".
void printComputerSummaryListing(Tdm& dm, QWidget* parent, const QString& companyName, ReportUi& ui);
