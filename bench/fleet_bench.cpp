// Fleet benchmark: the tracker at 10,000 computers of about 1,000 programs
// each. Builds the inventory database through the tracker's own import (or
// reuses one built before), then times what an administrator of a large
// fleet uses every day, each figure beside the goal it is judged by:
//  - the software licence discrepancy report, click to preview (< 1 s);
//  - the software change views of a computer, per click (< 50 ms): the view
//    alone, and a real mouse click on the menu until the view is on screen;
//  - the import of one scan file into the fleet's database against a fresh
//    one (no growth with the fleet).
//
//   fleet_bench FOLDER [computers=10000] [programs=1000] [audits=2]
//
// FOLDER/quarvane.fdb is built when FOLDER holds none (about 3 GB per
// 10,000 computers and audit, and half an hour or more), else reused as it
// is; the numbers after FOLDER only shape a new build. Keep FOLDER out of
// git. The database is opened as the tracker opens it, so a database made
// by an earlier version gets that version's upgrade first (timed).
#include <ibase.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "collect/scan_text.h"
#include "platform/registry.h"
#include "tracker/computer_views.h"
#include "tracker/core/audit_store.h"
#include "tracker/core/globini.h"
#include "tracker/core/qzmeldm.h"
#include "tracker/core/qzmeldm_schema.h"
#include "tracker/core/scan_import.h"
#include "tracker/core/view_statements.h"
#include "tracker/frmvyxmain.h"
#include "tracker/globini_widgets.h"
#include "tracker/qzmeldm_widgets.h"
#include "tracker/reports/qrbaseform.h"
#include "tracker/reports/qrsoftlic.h"
#include "tracker/wait_box.h"
#include "tracker/wizard_pages.h"

namespace {

using bench::Clock;
using bench::msSince;

// ---- the fleet's scan texts ---------------------------------------------------

// Every computer has the common titles, a share of the departments' titles
// and a few of many rarer ones; one computer in five has a title of its own.
struct Shape {
  int programs = 1000;
  int common() const { return programs / 2; }
  int departmental() const { return programs * 35 / 100; }
  int rare() const { return programs - common() - departmental(); }
  static constexpr int kDepartmentPool = 2000;
  static constexpr int kRarePool = 15000;
  // Titles a second audit replaces.
  int changed() const { return std::max(1, departmental() / 25); }
};

std::string number(int n, int width) {
  std::string s = std::to_string(n);
  return std::string(s.size() < size_t(width) ? size_t(width) - s.size() : 0, '0') + s;
}

std::string computerName(int c) { return "PC-" + number(c, 5); }

// `count` different members of a pool of `pool`, picked by a stride that
// shares no factor with the pool, from a start of the computer's own.
std::vector<int> pick(int pool, int count, int start, int stride, int skip) {
  std::vector<int> out;
  for (int j = skip; j < skip + count; ++j) out.push_back(int((int64_t(start) + int64_t(j) * stride) % pool));
  return out;
}

void appendProgram(ScanText& t, const std::string& title, int k, int audit) {
  using namespace scantext;
  appendValue(t, title);
  appendValue(t, std::to_string(1 + k % 17) + "." + std::to_string((k + audit * (k % 9 == 0)) % 7) + "." +
                     std::to_string(k * 31 % 1000));
  appendValue(t, "2023" + number(1 + k % 12, 2) + number(1 + k % 28, 2));
  appendValue(t, "C:\\Program Files\\" + title);
  appendValue(t, k % 3 ? "" : "D:\\Setup\\setup" + std::to_string(k) + ".msi");
  appendValue(t, k % 5 ? "" : "{" + number(k, 8) + "-4F2A-9C1B-" + number(k % 97, 12) + "}");
  appendValue(t, "Vendor " + std::to_string(k % 60) + " Software");
  appendValue(t, k % 4 ? "" : "Example Office Ltd.");
  appendValue(t, "");
}

// A section of value lines, and one of name=value lines.
void section(ScanText& t, const char* tag, const std::vector<std::string>& values) {
  scantext::appendTag(t, tag);
  for (const std::string& v : values) scantext::appendValue(t, v);
  scantext::appendEndTag(t, tag);
}
void listSection(ScanText& t, const char* tag, const std::vector<std::pair<std::string, std::string>>& items) {
  scantext::appendTag(t, tag);
  for (const auto& [name, value] : items) scantext::appendList(t, name, value);
  scantext::appendEndTag(t, tag);
}

// The scan text of computer `c` at its audit `audit` (0 first).
ScanText scanText(int c, int audit, const Shape& shape) {
  using namespace scantext;
  ScanText t{"20240301 09:00:00"};
  section(t, "MACHINE",
          {computerName(c), "user." + number(c, 5), "Firmware 2.1", "Version 1.07", "05/11/2021", "",
           "02/03/2024 08:00:00", "3 Hours, 1 Minutes, 0 Seconds.", "Desktop", "SN" + number(c, 7), "Example Maker",
           "Model " + std::to_string(400 + c % 5), "ASSET-" + number(c, 5)});
  section(t, "CPU",
          {"Example", "GenuineExample", "Example", "3192", "6", "158", "10", "0", "", "Example Core i5 CPU @ 3.00GHz",
           "6"});
  appendTag(t, "MEMORY");
  for (int64_t b : {int64_t(17041457152), int64_t(19327352832), int64_t(140737488224256), int64_t(9437184000)})
    appendMegabytes(t, b);
  appendEndTag(t, "MEMORY");
  section(t, "OS",
          {"Windows NT", "Windows 10 Pro", "10", "0", "19045", "00330-80000-00000-AA123", "XXXXX", "Owner",
           "Example Office Ltd.", "Professional", "0", "0"});
  appendTag(t, "DISK");
  for (const char* d : {"C:", "D:"}) {
    for (const char* v : {d, "Fixed", "NTFS", "1A2B-3C4D"}) appendValue(t, v);
    appendMegabytes(t, 500107862016);
    appendMegabytes(t, 123456789012 + int64_t(c) * 1000000);
  }
  appendEndTag(t, "DISK");
  listSection(t, "NETW",
              {{"Adapter", "Example Ethernet Connection I219-LM"},
               {"Protocol", "TCP/IP"},
               {"IPAddress", "10." + std::to_string(c / 62500) + "." + std::to_string(c / 250 % 250) + "." +
                                 std::to_string(c % 250)},
               {"MACAddress", "00:1A:2B:" + number(c / 10000 % 100, 2) + ":" + number(c / 100 % 100, 2) + ":" +
                                  number(c % 100, 2)}});

  appendTag(t, "SOFTWARE");
  int k = 0;
  for (int i = 0; i < shape.common(); ++i)
    appendProgram(t, "Common Application " + number(i, 4), k++, audit);
  // A later audit drops the first few departmental titles and takes as
  // many new ones.
  const int skip = audit * shape.changed();
  for (int i : pick(Shape::kDepartmentPool, shape.departmental(), c * 7919, 13, skip))
    appendProgram(t, "Department Tool " + number(i, 4), k++, audit);
  bool own = c % 5 == 0;
  for (int i : pick(Shape::kRarePool, shape.rare(), c * 104729, 101, 0)) {
    appendProgram(t, own ? "Custom Build for " + computerName(c) : "Specialist Program " + number(i, 5), k++,
                  audit);
    own = false;
  }
  appendEndTag(t, "SOFTWARE");

  section(t, "DISPLAY", {"Example Graphics 630", "Example", "Internal", "1073741824"});
  std::vector<std::pair<std::string, std::string>> devices;
  for (int d = 0; d < 60; ++d)
    devices.emplace_back("Class " + std::to_string(d % 12), "Device " + std::to_string(d) + " of kind " + std::to_string(d % 12));
  listSection(t, "DEVICES", devices);
  listSection(t, "PRINTER", {{"Office Laser", "LPT1:"}, {"Label Printer", "USB001"}});
  return t;
}

// ---- the tracker ---------------------------------------------------------------

struct Tracker {
  explicit Tracker(const QString& folder) {
    g.SettingsKey = kSettingsKey;
    g.ProgramFolder = folder + "/";
    g.DBPATH = g.ProgramFolder;
    g.DATEFORMAT = QStringLiteral("dd/mm/yyyy");
    dm = std::make_unique<Tdm>(g, hkcu, errors, [] { return QStringLiteral("BENCH"); });
  }
  Globini g;
  plat::MemoryHive hkcu{true};
  bench::PrintErrors errors;
  std::unique_ptr<Tdm> dm;
};

// One scan file as the import page stores it: the computer's new audit.
void storeFile(Tdm& dm, const ScanText& text, const QString& group, const QString& name, const QString& user) {
  bench::NullLog log;
  const auditstore::AuditResult r =
      auditstore::storeAudit(dm.QZIBTrans(), text, {group, name, QString(), user}, dm.settings().AuditTime, log);
  if (r.outcome != auditstore::Outcome::Stored || r.rows.problems)
    std::fprintf(stderr, "%s: not stored whole (%d problems)\n", qPrintable(name), r.rows.problems);
}

QString groupOf(int c) { return QStringLiteral("Floor %1").arg(c % 20 + 1, 2, 10, QLatin1Char('0')); }

void setAuditTime(Tdm& dm, int audit) {
  dm.settings().AuditTime = QDateTime(QDate(2024, 3, 1).addDays(30 * audit), QTime(9, 0, 0));
}

void buildFleet(Tdm& dm, int computers, const Shape& shape, int audits) {
  const auto start = Clock::now();
  for (int audit = 0; audit < audits; ++audit) {
    setAuditTime(dm, audit);
    auto t0 = Clock::now();
    for (int c = 0; c < computers; ++c) {
      storeFile(dm, scanText(c, audit, shape), groupOf(c), QString::fromStdString(computerName(c)),
                QString::fromStdString("user." + number(c, 5)));
      if ((c + 1) % 500 == 0 || c + 1 == computers) {
        const double s = msSince(t0) / 1000;
        std::printf("  audit %d: %d/%d files, %.1f files/s, %.0f s so far\n", audit + 1, c + 1, computers,
                    (c + 1) / s, msSince(start) / 1000);
        std::fflush(stdout);
      }
    }
  }
}

// ---- the figures ---------------------------------------------------------------

double median(std::vector<double> v) { return bench::median(std::move(v)); }
double mean(const std::vector<double>& v) {
  return v.empty() ? 0 : std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
}

void printGoal(const char* what, double ms, double goalMs) {
  std::printf("%-44s %9.1f ms   goal < %4.0f ms   ratio %.2f %s\n", what, ms, goalMs, ms / goalMs,
              ms < goalMs ? "(met)" : "(NOT met)");
}

// The preview as the real one builds it (every page generated, the first
// one drawn), without waiting for the user.
struct TimedUi : ReportUi {
  void preview(TqrReportForm& report, QWidget* parent) override {
    auto w = makePreview(report, *this, parent);
  }
  bool choosePrinter(QPrinter&, QWidget*) override { return false; }
  bool chooseExportFile(QWidget*, ExportFormat&, QString&) override { return false; }
  void openFile(const QString&) override {}
  void showError(QWidget*, const QString& text) override { std::fprintf(stderr, "report error: %s\n", qPrintable(text)); }
};

void licenceReport(Tdm& dm) {
  std::vector<double> query, report;
  size_t rows = 0;
  int pages = 0;
  for (int run = 0; run < 3; ++run) {
    {
      TqrslForm1 form(dm);
      TxScope tx(dm.QZIBTrans());
      const auto t0 = Clock::now();
      form.openLicences();
      query.push_back(msSince(t0));
      rows = form.dataSet.size();
      if (run == 0) pages = int(form.generate().size());
      tx.commit();
    }
    TimedUi ui;
    const auto t0 = Clock::now();
    printSoftwareLicenseDiscrepancyReport(dm, nullptr, QStringLiteral("Example Office Ltd."), ui);
    report.push_back(msSince(t0));
    if (report.back() > 5000) break;  // slow enough: one run tells
  }
  std::printf("licence report: %zu rows, %d pages; query alone %.1f ms (median of %zu)\n", rows, pages,
              median(query), query.size());
  printGoal("licence report, click to preview", median(report), 1000);
}

class AlwaysYes : public ConfirmBox {
 public:
  bool confirm(QWidget*, const QString&, const QString&) override { return true; }
};

// The software change views: menu node and caption.
const struct {
  int node;
  const char* name;
} kChangeViews[] = {{ComputerViewsPage::kSoftware + 1, "New Installed"},
                    {ComputerViewsPage::kSoftware + 2, "Uninstalled"},
                    {ComputerViewsPage::kSoftware + 3, "UnChange"}};

void changeViews(Tdm& dm, const std::vector<int>& ids) {
  AlwaysYes yes;
  TdmWidgets widgets(dm);
  ComputerViewsPage page(widgets, yes);
  page.resize(900, 700);
  page.enterPage(QStringLiteral("Work Group"));
  std::vector<double> all;
  const QStringList fields = {"DISPVER", "INSTSOURCE", "PRODUCTID", "INSTDATE", "NEWTYPE"};
  for (size_t n = 0; n < std::size(kChangeViews); ++n) {
    const auto& v = kChangeViews[n];
    const viewsql::View view = viewsql::after(viewsql::View::SoftwareNew, int(n));
    std::vector<double> times, fills, fits;
    int minRows = 1 << 30, maxRows = 0;
    for (int id : ids) {
      page.lvComputer->clear();
      auto* item = new QTreeWidgetItem(page.lvComputer, {QStringLiteral("computer"), {}, {}, {}, QString::number(id)});
      // Selecting a computer shows its general information first.
      page.lvComputer->setCurrentItem(item);
      page.tvMenu->setCurrentItem(page.menuNode(v.node));
      for (int click = 0; click < 3; ++click) {
        const auto t0 = Clock::now();
        page.tvMenuChange();
        times.push_back(msSince(t0));
      }
      minRows = std::min(minRows, page.lvInfo->topLevelItemCount());
      maxRows = std::max(maxRows, page.lvInfo->topLevelItemCount());
      // The parts of a click: the statement run into a sorted list, and the
      // columns fitted to the view's list.
      for (int part = 0; part < 3; ++part) {
        QTreeWidget list;
        list.setColumnCount(5);
        list.setSortingEnabled(true);
        bool busy = false;
        auto t0 = Clock::now();
        widgets.FillListView(viewsql::sql(view), viewsql::arguments(view, id), fields, &list, busy);
        fills.push_back(msSince(t0));
        t0 = Clock::now();
        fitListColumns(page.lvInfo);
        fits.push_back(msSince(t0));
      }
    }
    std::printf("  %-14s median %7.1f ms, slowest %7.1f ms, %d-%d rows; statement and list %.1f ms, column fitting "
                "%.1f ms\n",
                v.name, median(times), *std::max_element(times.begin(), times.end()), minRows, maxRows, median(fills),
                median(fits));
    all.insert(all.end(), times.begin(), times.end());
  }
  printGoal("software change views, per click (median)", median(all), 50);
  printGoal("software change views, slowest click", *std::max_element(all.begin(), all.end()), 50);
}

// The mouse clicks a change view in the menu, as the user does: the press
// and release reach the menu, whose own signals load the view. Timed from
// the press until the view is filled and painted.
void changeViewClicks(Tdm& dm, const std::vector<int>& ids) {
  AlwaysYes yes;
  TdmWidgets widgets(dm);
  ComputerViewsPage page(widgets, yes);
  page.resize(900, 700);
  page.show();
  page.enterPage(QStringLiteral("Work Group"));
  const auto& views = kChangeViews;
  std::vector<std::vector<double>> times(std::size(views));
  std::vector<double> all;
  for (int id : ids) {
    page.lvComputer->clear();
    auto* item = new QTreeWidgetItem(page.lvComputer, {QStringLiteral("computer"), {}, {}, {}, QString::number(id)});
    page.lvComputer->setCurrentItem(item);
    for (int round = 0; round < 3; ++round)
      for (size_t v = 0; v < std::size(views); ++v) {
        QTreeWidgetItem* node = page.menuNode(views[v].node);
        page.tvMenu->scrollToItem(node);
        const QPoint at = page.tvMenu->visualItemRect(node).center();
        page.statusPanel->clear();
        QCoreApplication::processEvents();  // nothing left over from the click before
        const auto t0 = Clock::now();
        QTest::mouseClick(page.tvMenu->viewport(), Qt::LeftButton, {}, at);
        while (!page.statusPanel->text().endsWith(QStringLiteral("objects found.")) && msSince(t0) < 5000)
          QCoreApplication::processEvents();
        QCoreApplication::processEvents();  // the filled list painted
        times[v].push_back(msSince(t0));
        all.push_back(times[v].back());
      }
  }
  for (size_t v = 0; v < std::size(views); ++v)
    std::printf("  %-14s median %7.1f ms, slowest %7.1f ms\n", views[v].name, median(times[v]),
                *std::max_element(times[v].begin(), times[v].end()));
  printGoal("change view, real click (median)", median(all), 50);
  printGoal("change view, real click (slowest)", *std::max_element(all.begin(), all.end()), 50);
}

// The tracker's main window on a database, for its import page.
struct Window {
  Window(Tdm& dm, plat::Platform& platform, const KestrelState& state, ComputerInfo& qvcomputer)
      : widgets(dm),
        window(widgets, platform, state, qvcomputer, {errors, errors, chooser, yes, reports, waits}, std::nullopt) {}
  struct NoFolder : FolderChooser {
    QString chooseFolder(QWidget*, const QString&) override { return {}; }
  };
  TdmWidgets widgets;
  bench::PrintErrors errors;
  NoFolder chooser;
  AlwaysYes yes;
  TimedUi reports;
  DialogWaitBox waits;
  Tfrmvyxmainform window;
};

// New computers and then their second audit, each as one batch of the
// import page ("Import Now" on a folder of scan files), timed whole: every
// file of it counts, also one that pays for work others left. The two
// databases take turns batch by batch; the new computers are deleted again
// afterwards.
struct ImportTimes {
  std::vector<double> added, reaudit;  // ms per file, whole batches
  double slowest = 0;                  // ms, the slowest file of any batch
};

std::vector<ImportTimes> importBatches(const std::vector<Window*>& windows, int files, const Shape& shape,
                                       int firstComputer, int rounds) {
  std::vector<ImportTimes> times(windows.size());
  QTemporaryDir scans;
  for (int round = 0; round < rounds; ++round) {
    for (int audit = 0; audit < 2; ++audit) {
      const QString folder = scans.filePath(QStringLiteral("round-%1-audit-%2").arg(round).arg(audit));
      QDir().mkpath(folder);
      for (int f = 0; f < files; ++f) {
        const int c = firstComputer + round * files + f;
        QFile file(QStringLiteral("%1/%2.vyx").arg(folder, QString::fromStdString(computerName(c))));
        const std::string bytes = scantext::toFileBytes(scanText(c, audit, shape));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
          std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
      }
      // Each round and audit the other database goes first.
      for (size_t k = 0; k < windows.size(); ++k) {
        const size_t d = (k + size_t(round + audit)) % windows.size();
        Tfrmvyxmainform& w = windows[d]->window;
        w.setImportFolder(folder);
        std::vector<Clock::time_point> starts;
        w.setImportHook([&](const QString&) { starts.push_back(Clock::now()); });
        const auto t0 = Clock::now();
        w.importClick();
        const auto t1 = Clock::now();
        starts.push_back(t1);
        for (size_t i = 1; i < starts.size(); ++i)
          times[d].slowest =
              std::max(times[d].slowest, std::chrono::duration<double, std::milli>(starts[i] - starts[i - 1]).count());
        const QString last = w.importPage()->mmimportlog->toPlainText().section(u'\n', -1);
        if (last != QStringLiteral("%1 audited results imported successfully.").arg(files))
          std::fprintf(stderr, "batch ended with: %s\n", qPrintable(last));
        (audit == 0 ? times[d].added : times[d].reaudit)
            .push_back(std::chrono::duration<double, std::milli>(t1 - t0).count() / files);
      }
    }
  }
  for (Window* w : windows)
    for (int c = firstComputer; c < firstComputer + rounds * files; ++c)
      w->widgets.dm().ExecSQLFmt(QStringLiteral("delete from qzcom000 where machinename=?"),
                                 {QString::fromStdString(computerName(c))});
  return times;
}

// Synchronous page writes on or off. The build runs without them (no
// figure is taken then); every figure is taken with them on, as the
// tracker leaves its databases.
void setForcedWrites(const QString& path, bool on) {
  ISC_STATUS_ARRAY status{};
  isc_db_handle db = 0;
  const QByteArray user = "SYSDBA", password = settingDefault("DBPASS").toUtf8();
  std::string dpb(1, char(isc_dpb_version1));
  for (const auto& [tag, value] : {std::pair{char(isc_dpb_user_name), user}, std::pair{char(isc_dpb_password), password}}) {
    dpb += tag;
    dpb += char(value.size());
    dpb += value.toStdString();
  }
  dpb += char(isc_dpb_force_write);
  dpb += char(1);
  dpb += char(on ? 1 : 0);
  const QByteArray name = QFile::encodeName(path);
  if (isc_attach_database(status, 0, name.constData(), &db, short(dpb.size()), dpb.data()) ||
      isc_detach_database(status, &db))
    std::fprintf(stderr, "cannot switch forced writes %s on %s\n", on ? "on" : "off", name.constData());
}

int countComputers(Tdm& dm) { return dm.SelectInteger(QStringLiteral("select count(*) from qzcom000")); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: fleet_bench FOLDER [computers=10000] [programs=1000] [audits=2]\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QString folder = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
  const int computers = argc > 2 ? std::atoi(argv[2]) : 10000;
  Shape shape;
  shape.programs = argc > 3 ? std::atoi(argv[3]) : 1000;
  const int audits = argc > 4 ? std::atoi(argv[4]) : 2;
  QDir().mkpath(folder);
  const QString done = folder + "/fleet-built.txt";
  const bool reuse = QFile::exists(folder + "/" + kDatabaseFileName);
  if (reuse && !QFile::exists(done)) {
    std::fprintf(stderr, "%s holds a database whose build did not finish; remove it first\n", qPrintable(folder));
    return 2;
  }

  const QString path = folder + "/" + kDatabaseFileName;
  if (!reuse) {
    createDatabaseFromSchema(path, QStringLiteral("SYSDBA"), settingDefault("DBPASS"));
    setForcedWrites(path, false);
  }
  Tracker fleet(folder);
  auto t0 = Clock::now();
  try {
    fleet.dm->ConnectDatabase();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(fleet.dm->databaseName()), e.what());
    return 1;
  }
  if (reuse) std::printf("open (with any upgrade): %.0f ms\n", msSince(t0));
  if (!reuse) {
    std::printf("building %d computers x %d programs x %d audits in %s ...\n", computers, shape.programs, audits,
                qPrintable(folder));
    t0 = Clock::now();
    buildFleet(*fleet.dm, computers, shape, audits);
    std::printf("built in %.0f s\n", msSince(t0) / 1000);
    fleet.dm->DisconnectDatabase();
    setForcedWrites(path, true);
    fleet.dm->ConnectDatabase();
    QFile f(done);
    if (f.open(QIODevice::WriteOnly))
      f.write(QStringLiteral("%1 computers, %2 programs, %3 audits\n").arg(computers).arg(shape.programs).arg(audits).toUtf8());
  }
  {
    QFile f(done);
    if (f.open(QIODevice::ReadOnly)) std::printf("fleet: %s", f.readAll().constData());
  }
  const int fleetSize = countComputers(*fleet.dm);
  std::printf("computers in the database: %d\n\n", fleetSize);

  licenceReport(*fleet.dm);

  std::vector<int> ids;
  for (int c : {fleetSize / 10, fleetSize * 3 / 10, fleetSize / 2, fleetSize * 7 / 10, fleetSize * 9 / 10}) {
    const int id = fleet.dm->SelectInteger(QStringLiteral("select id from qzcom000 where machinename=?"),
                                           {QString::fromStdString(computerName(c))});
    if (id > 0) ids.push_back(id);
  }
  std::printf("\nsoftware change views of %zu computers, 3 clicks each:\n", ids.size());
  changeViews(*fleet.dm, ids);
  std::printf("\nsoftware change views clicked with the mouse, %zu computers, 3 rounds of 3 views:\n", ids.size());
  changeViewClicks(*fleet.dm, ids);

  const int files = 25, rounds = 3;
  std::printf("\nimport page, %d batches of %d new computers' files and of their second audit, per file over\n"
              "each whole batch, the two databases taking turns:\n", rounds, files);
  QTemporaryDir freshDir;
  Tracker fresh(freshDir.path());
  fresh.dm->ConnectDatabase();
  auto platform = plat::makeLivePlatform();
  const KestrelState state = kestrelStartup(*platform);
  PlatformComputerInfo qvcomputer(*platform);
  Window freshWindow(*fresh.dm, *platform, state, qvcomputer), fleetWindow(*fleet.dm, *platform, state, qvcomputer);
  const std::vector<ImportTimes> t = importBatches({&freshWindow, &fleetWindow}, files, shape, 900000, rounds);
  const double freshAdded = mean(t[0].added), fleetAdded = mean(t[1].added);
  const double freshAudit = mean(t[0].reaudit), fleetAudit = mean(t[1].reaudit);
  for (size_t d = 0; d < t.size(); ++d) {
    std::printf("  %s database: new computer %.1f ms, second audit %.1f ms; slowest file %.1f ms; batches:",
                d == 0 ? "fresh" : "fleet", mean(t[d].added), mean(t[d].reaudit), t[d].slowest);
    for (size_t r = 0; r < t[d].added.size(); ++r) std::printf(" %.1f/%.1f", t[d].added[r], t[d].reaudit[r]);
    std::printf("\n");
  }
  std::printf("%-44s %9.2f      goal <= 1.10 (no growth) %s\n", "import per new computer, fleet / fresh",
              fleetAdded / freshAdded, fleetAdded / freshAdded <= 1.10 ? "(met)" : "(NOT met)");
  std::printf("%-44s %9.2f      goal <= 1.10 (no growth) %s\n", "import per second audit, fleet / fresh",
              fleetAudit / freshAudit, fleetAudit / freshAudit <= 1.10 ? "(met)" : "(NOT met)");
  return 0;
}
