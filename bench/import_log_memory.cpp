// Memory of the tracker over one long import batch: the main window's own
// "Import Now" on a folder of small scan files, into a fresh embedded
// database, with the resident set size read after every `step` files. The
// log memo either keeps its last lines (as the window sets it up) or, for
// comparison, every line of the batch.
//
//   import_log_memory [files=3000] [step=500]      both ways, one process each
//   import_log_memory files step capped|uncapped   one way
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTextDocument>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/bench_support.h"
#include "collect/scan_text.h"
#include "platform/live/live_platform.h"
#include "platform/platform.h"
#include "tracker/computer_views.h"
#include "tracker/core/qzmeldm.h"
#include "tracker/frmvyxmain.h"
#include "tracker/globini_widgets.h"
#include "tracker/qzmeldm_widgets.h"
#include "tracker/reports/qrbaseform.h"
#include "tracker/wait_box.h"
#include "tracker/wizard_pages.h"

namespace {

// Reads the resident set size in kilobytes from the VmRSS line of /proc/self/status. strtol skips
// the spaces after the six-character "VmRSS:" prefix and stops at " kB". Returns -1 when no such
// line exists, for example where /proc is missing.
long rssKb() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

// A small scan file: every section, twenty programs.
std::string scanFile(int c) {
  using namespace scantext;
  ScanText t{"20240302 09:15:00"};
  appendTag(t, "MACHINE");
  for (const std::string& v : {"bench-pc-" + std::to_string(c), "user" + std::to_string(c % 400),
                               std::string("Phoenix BIOS"), std::string("1.07"), std::string("05/11/2021")})
    appendValue(t, v);
  appendEndTag(t, "MACHINE");
  appendTag(t, "CPU");
  for (const char* v : {"Intel", "GenuineIntel", "Intel", "3192", "6", "158", "10", "0", "", "Core i5", "6"})
    appendValue(t, v);
  appendEndTag(t, "CPU");
  for (const char* s : {"MEMORY", "OS", "DISK", "DISPLAY", "DEVICES", "PRINTER"}) {
    appendTag(t, s);
    appendEndTag(t, s);
  }
  appendTag(t, "NETW");
  appendList(t, "IPAddress", "10.0." + std::to_string(c / 250) + "." + std::to_string(c % 250));
  appendEndTag(t, "NETW");
  appendTag(t, "SOFTWARE");
  // Each of the twenty programs is written as nine consecutive values, so this section holds 180
  // values.
  for (int k = 0; k < 20; ++k)
    for (const std::string& v : {"Application " + std::to_string(k), std::string("1.0"), std::string("20240101"),
                                 std::string("C:\\Apps"), std::string(), std::string(), std::string("Vendor"),
                                 std::string(), std::string()})
      appendValue(t, v);
  appendEndTag(t, "SOFTWARE");
  return scantext::toFileBytes(t);
}

// Builds its own QApplication, so each process that calls this holds exactly one application
// object.
int runOne(int argc, char** argv, int files, int step, bool capped) {
  QApplication app(argc, argv);
  // Holds the scans, the lock folder and the database, since DBPATH points here. All of them go
  // away when this object is destroyed at return.
  QTemporaryDir dir;
  const QString folder = dir.filePath(QStringLiteral("scans"));
  QDir().mkpath(folder);
  QDir().mkpath(dir.filePath(QStringLiteral("lock")));
  // Set before the module opens the embedded database, so the database keeps its lock files inside
  // the temporary folder.
  qputenv("FIREBIRD_LOCK", QFile::encodeName(dir.filePath(QStringLiteral("lock"))));
  for (int c = 0; c < files; ++c) {
    // Names are zero-padded to six digits, so they sort in creation order. For example, c = 42
    // gives bench-pc-000042.vyx.
    QFile f(QStringLiteral("%1/bench-pc-%2.vyx").arg(folder).arg(c, 6, 10, QLatin1Char('0')));
    // Any nonzero return makes the parent process in main stop with failure.
    if (!f.open(QIODevice::WriteOnly)) return 1;
    const std::string bytes = scanFile(c);
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
  }

  auto platform = plat::makeLivePlatform();
  const KestrelState state = kestrelStartup(*platform);
  PlatformComputerInfo qvcomputer(*platform);
  bench::PrintErrors errors;
  Globini settings;
  settings.SettingsKey = QString::fromLatin1(kSettingsKey);
  settings.ProgramFolder = dir.path() + QLatin1Char('/');
  settings.DBPATH = settings.ProgramFolder;
  settings.DATEFORMAT = QStringLiteral("dd/mm/yyyy");
  plat::MemoryHive hkcu;
  Tdm module(settings, hkcu, errors, [] { return QStringLiteral("bench"); });
  TdmWidgets moduleWidgets(module);
  DialogFolderChooser chooser;
  MessageBoxConfirm confirm;
  DialogReportUi reports;
  DialogWaitBox waits;
  Tfrmvyxmainform window(moduleWidgets, *platform, state, qvcomputer,
                         {errors, errors, chooser, confirm, reports, waits}, std::nullopt);
  // Gives up before any measurement if the database could not be opened.
  if (!module.connected()) return 1;
  // The memo as it was before: no limit, with undo history.
  if (!capped) {
    // A block count of 0 lifts QPlainTextEdit's line limit. Re-enabling undo lets the document
    // also keep its edit history, which is the uncapped baseline.
    window.importPage()->mmimportlog->setMaximumBlockCount(0);
    window.importPage()->mmimportlog->document()->setUndoRedoEnabled(true);
  }
  window.setImportFolder(folder);

  // Taken after the window and the files exist, so it covers only the start-up cost.
  const long before = rssKb();
  std::printf("%-8s files %6d  rss %7ld KB\n", capped ? "capped" : "uncapped", 0, before);
  long atFirstStep = -1;
  int done = 0;
  // Counts hook calls and prints only on every step-th one. With step 500, it prints at 500, 1000,
  // and so on. The first printed value becomes the base for the per-file growth below.
  window.setImportHook([&](const QString&) {
    if (++done % step != 0) return;
    const long rss = rssKb();
    if (atFirstStep < 0) atFirstStep = rss;
    std::printf("%-8s files %6d  rss %7ld KB  log lines %d\n", capped ? "capped" : "uncapped", done, rss,
                logMemoLines(window.importPage()->mmimportlog));
    std::fflush(stdout);
  });
  const auto t0 = bench::Clock::now();
  // The time around this call, divided by the file count, gives the milliseconds per file.
  window.importClick();
  const double ms = bench::msSince(t0);
  const long after = rssKb();
  // Growth is measured from the first step to the end. With 3000 files and step 500, that is 2500
  // files. When step is at least files, the rate is printed as 0.
  const int later = files - step;
  std::printf("%-8s growth after the first %d files: %.2f KB per file (%ld KB over %d files); %.1f ms per file\n",
              capped ? "capped" : "uncapped", step, later > 0 ? double(after - atFirstStep) / later : 0.0,
              after - atFirstStep, later, ms / files);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Uses the offscreen platform unless the caller chose one, so no display is needed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const int files = argc > 1 ? std::atoi(argv[1]) : 3000;
  const int step = argc > 2 ? std::atoi(argv[2]) : 500;
  // Any fourth argument other than "uncapped" selects the capped memo.
  if (argc > 3) return runOne(argc, argv, files, step, std::string(argv[3]) != "uncapped");
  // Each way in a process of its own, so neither inherits the other's heap.
  for (const char* way : {"uncapped", "capped"}) {
    // Runs this same program with the three-argument form. ForwardedChannels passes the child's
    // output straight to this console. Waiting without a timeout, the uncapped run goes first, and
    // any failure stops the loop.
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QString::fromLocal8Bit(argv[0]),
            {QString::number(files), QString::number(step), QString::fromLatin1(way)});
    if (!p.waitForFinished(-1) || p.exitCode() != 0) return 1;
  }
  return 0;
}
