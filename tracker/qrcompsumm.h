#pragma once
// The computer summary listing: one line per computer, sorted by name.
#include <QString>

#include "tracker/qrbaseform.h"

class TqrCompSumm1 : public TqrReportForm {
  Q_OBJECT
 public:
  explicit TqrCompSumm1(Tdm& dm, QWidget* parent = nullptr);
  void OpenComputers();
};

inline constexpr const char* kComputerSummaryTitle = "Computer Summary Listing";

// The main window's "Print Computer Summary Listing".
void PrintComputerSummaryListing(Tdm& dm, QWidget* parent, const QString& companyName, ReportUi& ui);
