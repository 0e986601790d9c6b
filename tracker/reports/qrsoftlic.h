#pragma once
// The software licence discrepancy report: per title, the purchased licences
// beside the installations found by the audits.
#include <QString>

#include "tracker/core/qzmeldm.h"
#include "tracker/reports/qrbaseform.h"

class TqrslForm1 : public TqrReportForm {
  Q_OBJECT
 public:
  explicit TqrslForm1(Tdm& dm, QWidget* parent = nullptr);
  void openLicences();

  TqrBand* QRGroup1;  // per title; footer QRBand2
  TqrBand* QRBand4;   // detail: sums the row
  TqrControl* qrItem;
  TqrControl* qrsoft1;
  TqrControl* qrlictot;
  TqrControl* qrinstot;

 private:
  int FItemNo = 1;
  qint64 FLicenceTotal = 0;
  qint64 FInstalledTotal = 0;
};

// The statement openLicences runs.
BoundStatement licenceStatement();

inline constexpr const char* kLicenceReportTitle = "Software License Discrepancy Report";

// "###,##0": thousands separated by ",".
QString formatThousands(qint64 value);

// The main window's "Print Software License Discrepancy Report".
void printSoftwareLicenseDiscrepancyReport(Tdm& dm, QWidget* parent, const QString& companyName,
                                           ReportUi& ui);
