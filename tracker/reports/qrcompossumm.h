#pragma once
// The operating-system summary listing: the computer lines grouped by
// operating system.
#include <QString>

#include "tracker/core/qzmeldm.h"
#include "tracker/reports/qrbaseform.h"

class TqrCompOSSumm1 : public TqrReportForm {
  Q_OBJECT
 public:
  explicit TqrCompOSSumm1(Tdm& dm, QWidget* parent = nullptr);
  void openComputers();

  TqrBand* QRGroup1;  // per operating system; footer QRBand4
  TqrBand* QRBand4;
};

// The statement openComputers runs.
BoundStatement osSummaryStatement();

inline constexpr const char* kOSSummaryTitle = "OS Summary Listing";

// The main window's "Print OS Summary Listing".
void printOSSummaryListing(Tdm& dm, QWidget* parent, const QString& companyName, ReportUi& ui);
