#pragma once
// The computer properties report: general information of one computer, then
// its fixed drives, installed software and associated peripherals.
#include <QString>

#include "tracker/core/qzmeldm.h"
#include "tracker/reports/qrbaseform.h"

class Tqrcompprop1 : public TqrReportForm {
  Q_OBJECT
 public:
  explicit Tqrcompprop1(Tdm& dm, QWidget* parent = nullptr);
  // Fills the data set with the computer `computerId`'s rows.
  void openComputer(int computerId);

  TqrBand* QRGroup1;  // per computer; footer QRBand4
  TqrBand* QRGroup2;  // per section; footer QRBand5
  TqrBand* QRBand4;
  TqrBand* QRBand5;
  TqrControl* qrRamtotlbl;
  TqrControl* qrlbldesc2;
  TqrControl* qrlbldesc3;
  TqrControl* qrItem;

 private:
  void buildComputerHeader();
  void buildSectionHeader();
  void buildItemLine();
  void buildFooters();

  int FItemNo = 1;
};

// The statement openComputer runs for the computer `computerId`.
BoundStatement computerPropertiesStatement(int computerId);

inline constexpr const char* kComputerPropertiesTitle = "Computer General Information";
inline constexpr const char* kNoComputerSelected = "No computer selected to print, select one and try again.";

// The main window's "Print Selected Computer Properties": `selectedComputerId`
// is the main window's SelectedComputerID text, `companyName` the text of its
// "Company Name" box. An empty selection shows kNoComputerSelected; any
// failure is shown as an error box through `ui`.
void printComputerProperties(Tdm& dm, QWidget* parent, const QString& companyName,
                             const QString& selectedComputerId, ReportUi& ui);
