/*
 * Builds the one-computer properties report and fills it from a single statement that unions three
 * row kinds: fixed drives (dettype 0), installed software (1) and associated peripherals (2). Each
 * row repeats the computer's general columns. Rows come sorted by id, dettype and desc1, so
 * QRGroup1 breaks per computer and QRGroup2 per section, and their beforePrint handlers set the
 * RAM text and the section's column headings from the current row. The detail band numbers its
 * lines through FItemNo, which both footers set back to 1.
 */
#include "tracker/reports/qrcompprop.h"

#include "platform/common/numbers.h"
#include "tracker/core/qzmeldm.h"

namespace {

// Every value is bound: the texts joined into the columns, the drive type
// and the computer ID (three times two).
const char* kSql =
    "select a.id,a.machinename,a.osversion as os, a.ramtot,a.pcount,a.ipaddress,a.lastaudit,"
    "cast(b.drivenum||cast(? as varchar(10))||b.capacity||cast(? as varchar(10)) as varchar(150)) as desc1, "
    "cast(b.serial as varchar(80)) as desc2,cast(? as varchar(100)) desc3, 0 as dettype,"
    "cast(? as varchar(30)) as detdesc,a.assettag,a.serialno, t.vendor,t.purdate,t.purprice,t.wkgroup,t.remarks "
    "from qzcom000 a,qzcom060 b,qzcom002 t where a.id=b.id and a.id=t.id and b.dtype=cast(? as varchar(20)) "
    "and (a.id between ? and ?) "
    "union select g.id,g.machinename,g.osversion as OS, g.ramtot,g.pcount,g.ipaddress,g.lastaudit,"
    "cast(c.software as varchar(150)) as desc1, cast(c.dispver as varchar(80)) as desc2,"
    "cast(c.productid as varchar(100)) as desc3, 1 as dettype,cast(? as varchar(30)) as detdesc,g.assettag,"
    "g.serialno, u.vendor,u.purdate,u.purprice,u.wkgroup,u.remarks from qzcom050 c,qzcom000 g,qzcom002 u "
    "where g.id=c.id and g.id=u.id and (g.id between ? and ?) "
    "union select k.id,k.machinename,k.osversion as OS, k.ramtot,k.pcount,k.ipaddress,k.lastaudit,"
    "cast(d.opname as varchar(150)) as desc1,cast(d.model as varchar(80)) as desc2,"
    "cast(d.serial as varchar(100)) as desc3, 2 as dettype,cast(? as varchar(30)) as detdesc,k.assettag,"
    "k.serialno, v.vendor,v.purdate,v.purprice,v.wkgroup,v.remarks from qzcom120 d ,qzcom000 k,qzcom002 v "
    "where k.id=d.userid and k.id=v.id and (k.id between ? and ?) order by 1,11,8";

// A label, its ":" and its value field in the computer's header band; the
// value reaches the band's right edge, or the end of the left column.
struct HeaderPair {
  const char* name;
  const char* caption;
  const char* field;  // "" for the label and ":" alone
  double x, y, labelWidth;
  const char* mask = "";
};

// Places the label at x, its colon just after the label width, and the value 10 past the colon's
// start. A right-column pair (x > 0) runs to the band width, and a left-column pair stops at 355.
// For example, x 0 with label width 170 puts the value at 180, 175 wide.
void addPair(TqrBand* band, double bandWidth, const HeaderPair& p, const QFont& font) {
  const QString name = QString::fromLatin1(p.name);
  band->add(TqrControl::Kind::Label, QStringLiteral("lbl") + name, QString::fromLatin1(p.caption),
            {p.x, p.y, p.labelWidth, 16}, font);
  band->add(TqrControl::Kind::Label, QStringLiteral("colon") + name, QStringLiteral(":"),
            {p.x + p.labelWidth, p.y, 8, 16}, font);
  // With no field, only the label and colon are made, and the caller places its own value control.
  if (!*p.field) return;
  TqrControl* value =
      band->add(TqrControl::Kind::DataField, QStringLiteral("qr") + name, QString::fromLatin1(p.field),
                {p.x + p.labelWidth + 10, p.y, (p.x > 0 ? bandWidth : 355) - p.x - p.labelWidth - 10, 16}, font);
  value->mask = QString::fromLatin1(p.mask);
}

}  // namespace

Tqrcompprop1::Tqrcompprop1(Tdm& dm, QWidget* parent) : TqrReportForm(dm, parent) {
  setObjectName(QStringLiteral("qrcompprop1"));
  QRSysData1->kind = TqrControl::Kind::SysDateTime;
  // The bands in the order they print.
  buildComputerHeader();
  buildSectionHeader();
  buildItemLine();
  buildFooters();
  FormCreate();
}

// Per computer: its general information in two columns.
void Tqrcompprop1::buildComputerHeader() {
  const QFont bold = qrFont(10, true);
  // A height of 84 fits four pair rows 18 apart, starting at 4, plus the rule at 80.
  QRGroup1 = addBand(TqrBand::Kind::GroupHeader, QStringLiteral("QRGroup1"), 84);
  QRGroup1->expression = QStringLiteral("id");
  QRGroup1->reprintOnNewPage = true;
  const HeaderPair shown[] = {
      {"machinename", "Computer Identification", "machinename", 0, 4, 170},
      {"assettag", "Asset Tag", "assettag", 0, 22, 170},
      {"serialno", "Serial Number", "serialno", 0, 40, 170},
      {"ipaddress", "IP Address", "ipaddress", 0, 58, 170},
      {"os", "Operating System", "os", 360, 4, 130},
      {"ramtot", "RAM", "", 360, 22, 130},
      {"lastaudit", "Last Audit", "lastaudit", 360, 40, 130, "dd/mm/yyyy hh:mm AM/PM"},
      // A date mask on a text column changes nothing: the work group prints as stored.
      {"wkgroup", "Work Group", "wkgroup", 360, 58, 130},
  };
  for (const HeaderPair& pair : shown) {
    // The RAM pair has an empty field, so its value becomes a label at 500. That is where addPair
    // would put a right-column value (360 + 130 + 10).
    addPair(QRGroup1, bandWidth(), pair, bold);
    // The RAM's value is a label, its text set per computer.
    if (!*pair.field)
      qrRamtotlbl =
          QRGroup1->add(TqrControl::Kind::Label, QStringLiteral("qrRamtotlbl"), QString(), {500, 22, 220, 16}, bold);
  }
  QRGroup1->add(TqrControl::Kind::Line, QStringLiteral("QRShape2"), QString(), {0, 80, bandWidth(), 0}, bold);
  // Five pairs that are laid out but never print (qrremarks1Print).
  const HeaderPair hidden[] = {{"vendor", "Vendor", "vendor", 0, 4, 170},
                               {"purdate", "Purchase Date", "purdate", 0, 4, 170, "dd/mm/yyyy"},
                               {"purprice", "Purchase Price", "purprice", 0, 4, 170},
                               {"remarks", "Remarks", "remarks", 0, 4, 170},
                               {"pcount", "No Of Associated Peripherals", "pcount", 0, 4, 170}};
  for (const HeaderPair& pair : hidden) {
    // Notes where this pair's controls start, so only the three controls addPair just added get
    // the clearing onPrint.
    const int before = QRGroup1->controls().size();
    addPair(QRGroup1, bandWidth(), pair, bold);
    const QList<TqrControl*> all = QRGroup1->controls();
    for (int i = before; i < all.size(); ++i) all[i]->onPrint = [](QString& text) { text.clear(); };
  }
  // With no current row the caption reads "0 MB"; a ramtot of 2048 reads "2048 MB".
  QRGroup1->beforePrint = [this](bool&) {
    const QrRow* row = currentRow();
    const qint64 ram = row ? row->value(QStringLiteral("ramtot")).toLongLong() : 0;  // null reads as 0
    qrRamtotlbl->caption = QStringLiteral("%1 MB").arg(ram);
  };
}

// Per section (drives, software, peripherals): its name and the headings
// of its columns.
void Tqrcompprop1::buildSectionHeader() {
  const QFont bold = qrFont(10, true);
  QRGroup2 = addBand(TqrBand::Kind::GroupHeader, QStringLiteral("QRGroup2"), 36);
  QRGroup2->expression = QStringLiteral("dettype");
  QRGroup2->reprintOnNewPage = true;
  QRGroup2->add(TqrControl::Kind::Label, QStringLiteral("lblSection"), QStringLiteral("Section"), {0, 2, 56, 16}, bold);
  QRGroup2->add(TqrControl::Kind::Label, QStringLiteral("colonSection"), QStringLiteral(":"), {56, 2, 8, 16}, bold);
  QRGroup2->add(TqrControl::Kind::DataField, QStringLiteral("qrdetdesc"), QStringLiteral("detdesc"), {66, 2, 300, 16},
                bold);
  qrlbldesc2 = QRGroup2->add(TqrControl::Kind::Label, QStringLiteral("qrlbldesc2"), QString(), {440, 18, 135, 16}, bold);
  qrlbldesc3 = QRGroup2->add(TqrControl::Kind::Label, QStringLiteral("qrlbldesc3"), QString(), {580, 18, 140, 16}, bold);
  QRGroup2->beforePrint = [this](bool&) {
    const QrRow* row = currentRow();
    // With no row the value is -1, which falls to default and keeps the previous section's
    // headings. Case 0 clears the third heading because drive rows bind blanks as desc3.
    switch (row ? row->value(QStringLiteral("dettype")).toInt() : -1) {
      case 0:
        qrlbldesc2->caption = QStringLiteral("Serial No");
        qrlbldesc3->caption.clear();
        break;
      case 1:
        qrlbldesc2->caption = QStringLiteral("Version");
        qrlbldesc3->caption = QStringLiteral("Product ID");
        break;
      case 2:
        qrlbldesc2->caption = QStringLiteral("Model");
        qrlbldesc3->caption = QStringLiteral("Serial No");
        break;
      default:
        break;
    }
  };
}

// The base detail band: one numbered line per drive, program or peripheral.
void Tqrcompprop1::buildItemLine() {
  const QFont small = qrFont(8);
  QRBand2->height = 14;
  qrItem = QRBand2->add(TqrControl::Kind::Label, QStringLiteral("qrItem"), QString(), {0, 0, 30, 14}, small,
                        QrAlign::Right);
  QRBand2->add(TqrControl::Kind::DataField, QStringLiteral("qrDesc11"), QStringLiteral("desc1"), {40, 0, 390, 14}, small);
  QRBand2->add(TqrControl::Kind::DataField, QStringLiteral("qrdesc2"), QStringLiteral("desc2"), {440, 0, 135, 14}, small);
  QRBand2->add(TqrControl::Kind::DataField, QStringLiteral("qrdesc3"), QStringLiteral("desc3"), {580, 0, 140, 14}, small);
  // The caption takes the current number before the line prints, and afterPrint advances it, so
  // three drives read 1, 2 and 3.
  QRBand2->beforePrint = [this](bool&) { qrItem->caption = QString::number(FItemNo); };
  QRBand2->afterPrint = [this] { ++FItemNo; };
}

// The sections' and the computers' footers: the numbering starts again,
// and every computer after the first starts a page.
void Tqrcompprop1::buildFooters() {
  QRBand5 = addBand(TqrBand::Kind::GroupFooter, QStringLiteral("QRBand5"), 12);
  // Resetting after each section footer makes the software list start again at 1 after the drives.
  QRBand5->afterPrint = [this] { FItemNo = 1; };
  QRGroup2->footer = QRBand5;
  QRBand4 = addBand(TqrBand::Kind::GroupFooter, QStringLiteral("QRBand4"), 10);
  QRBand4->forceNewPage = true;
  // print is false once the data set is at its end, so the forced page break is asked for only
  // between computers.
  QRBand4->beforePrint = [this](bool& print) { print = !dataSetAtEnd(); };
  QRBand4->afterPrint = [this] { FItemNo = 1; };
  QRGroup1->footer = QRBand4;
}

// The 13 arguments follow the placeholders in order. The drive part takes two blanks and " MB"
// around capacity in desc1, two blanks as desc3, "Capacity" as detdesc, "Fixed" as the drive type,
// and the id twice. The software and peripheral parts each take their section name and then the id
// twice. Drive number 1 with capacity 500 reads "1  500 MB", and "between id and id" keeps one
// computer.
BoundStatement computerPropertiesStatement(int id) {
  const QString blanks = QStringLiteral("  ");
  return {QString::fromLatin1(kSql),
          {blanks, QStringLiteral(" MB"), blanks, QStringLiteral("Capacity"), QStringLiteral("Fixed"), id, id,
           QStringLiteral("Software Installed"), id, id, QStringLiteral("Associated Peripherals"), id, id}};
}

void Tqrcompprop1::openComputer(int id) {
  const BoundStatement s = computerPropertiesStatement(id);
  dataSet = openQuery(dm(), s.sql, s.args);
}

void printComputerProperties(Tdm& dm, QWidget* parent, const QString& companyName, const QString& selectedComputerId,
                             ReportUi& ui) {
  // A blank or whitespace-only selection stops here, before any form is built or any setting
  // changes.
  if (selectedComputerId.trimmed().isEmpty()) {
    ui.showError(parent, QString::fromLatin1(kNoComputerSelected));
    return;
  }
  Tqrcompprop1 form(dm);
  dm.settings().ReportTitle = QString::fromLatin1(kComputerPropertiesTitle);
  runReport(dm, form, ui, parent, [&] {
    // The ID is bound as a number, never put into the statement text.
    const auto id = plat::parseInteger(selectedComputerId.toStdString());
    // Text parseInteger cannot read, or a value outside int's range such as 3000000000, throws
    // before openComputer runs.
    if (!id || *id < INT32_MIN || *id > INT32_MAX)
      throw std::runtime_error("'" + selectedComputerId.toStdString() + "' is not a valid computer ID.");
    form.openComputer(static_cast<int>(*id));
    // The company name is stored only after the ID has parsed and the query has opened. A bad ID
    // therefore leaves the earlier company name in the settings.
    dm.settings().ReportCompanyName = companyName;
  });
}
